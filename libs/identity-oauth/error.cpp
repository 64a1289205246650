/*
 * Reads a provider's error body and puts OAuth failures into words. `parse` accepts several
 * spellings of the same field and folds them into one code and one description. `refusal_code`
 * then lets callers such as the device poll act on the code without taking the error apart.
 */
#include "identity-oauth/error.hpp"

#include <utility>

#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::oauth {

// These names serve both ways, for reading a code and for printing it in `to_string`. The
// catch-all keeps a code not listed here from failing the parse.
CORVEL_ENUM(OAuthErrorCode, MEMBER(AuthorizationPending, "authorization_pending"),
            MEMBER(SlowDown, "slow_down"), MEMBER(AccessDenied, "access_denied"),
            MEMBER(ExpiredToken, "expired_token"), MEMBER(InvalidGrant, "invalid_grant"),
            MEMBER(InvalidClient, "invalid_client"), MEMBER(InvalidRequest, "invalid_request"),
            MEMBER(InvalidScope, "invalid_scope"),
            MEMBER(UnauthorizedClient, "unauthorized_client"),
            MEMBER(UnsupportedGrantType, "unsupported_grant_type"),
            MEMBER(ServerError, "server_error"), MEMBER(Unknown, "unknown").catch_all());

namespace {

/// Every key under which a provider may give the code or the description.
struct Spellings {
  // Kept apart by key, so that `only_one` can tell when two spellings of one field were sent.
  record::Tristate<OAuthErrorCode> error, error_code;
  record::Tristate<std::string> description, error_description, message;
  CORVEL_DESCRIBED;
};

CORVEL_RECORD(Spellings, named("OAuthErrorBody"), object_only, FIELD(error), FIELD(error_code),
              FIELD(description), FIELD(error_description), FIELD(message));

/// The value of a field that may be given under only one of its keys.
template <class T>
Result<std::optional<T>> only_one(std::string_view field,
                                  std::initializer_list<record::Tristate<T>> keys) {
  record::Tristate<T> given;
  for (const auto& key : keys) {
    // Tested before the assignment, so a second key fails even if it repeats the first value:
    // `error` beside `error_code` is a duplicate `error`. `decode_failure` then treats the whole
    // body as empty.
    if (key && given) return fail("duplicate field `{}`", field);
    if (key) given = key;
  }
  return given.value_or(std::nullopt);
}

}  // namespace

// An object with none of the keys succeeds with both fields empty, so success does not mean that a
// code was given.
Result<OAuthErrorBody> OAuthErrorBody::parse(std::string_view json) {
  const auto keys = TRY(record::from_json<Spellings>(json));
  return OAuthErrorBody{
      .error = TRY(only_one("error", {keys.error, keys.error_code})),
      .description =
          TRY(only_one("description", {keys.description, keys.error_description, keys.message})),
  };
}

std::string OAuthErrorBody::to_string() const {
  const auto code = wire_name(error.value_or(OAuthErrorCode::Unknown));
  return description ? fmt::format("{}: {}", code, *description) : std::string(code);
}

std::string OAuthError::message() const {
  switch (kind) {
    case Kind::Transport:
      return fmt::format("transport: {}", text);
    case Kind::OAuth:
      return fmt::format("oauth error: {}", body);
    case Kind::RateLimited:
      if (!retry_after) return "rate limited";
      return fmt::format("rate limited; retry in {} seconds", *retry_after);
    case Kind::UnexpectedResponse:
      return fmt::format("unexpected response ({}): {}", status, text);
  }
  // The switch returns for all four kinds. A new kind needs its own case, since reaching this line
  // is undefined behaviour.
  std::unreachable();
}

// Empty both for an error of another type and for an `OAuthError` without a code. A rate limit is
// built without its body and so has no code here; callers must check its `kind`.
std::optional<OAuthErrorCode> refusal_code(const Error& error) {
  const auto* failure = error.find<OAuthError>();
  return failure ? failure->body.error : std::nullopt;
}

}  // namespace corvel::oauth
