/*
 * Sorts the failures of calls to the identity service into the kinds of ApiError and words them
 * for the operator. ApiError::from puts an ApiError into the error chain, where refusal and both
 * forms of refused_with look it up again. At the end of a command, with_duzazadov_answer turns a
 * refusal into the CliError that the renderer knows, or flattens it to plain text.
 */
#include "corveladm/identity/api_error.hpp"

#include "corvel-base/text.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/session/zone_exec.hpp"
#include "duzazadov-client/error_code.hpp"

namespace corveladm::commands::sso {
namespace {

using Kind = ApiError::Kind;

std::string refusal_text(const ApiError& answer) {
  if (!answer.code) return fmt::format("duzazadov refused ({}): {}", answer.status, answer.message);

  // Only the wording sets ChangeNotRecorded apart. Its kind is Refused like the others, so refusal
  // finds it too.
  const auto* verb = answer.code == AdminErrorCode::ChangeNotRecorded ? "answered" : "refused";
  return fmt::format("duzazadov {} ({}, {}): {}", verb, answer.status, *answer.code,
                     answer.message);
}

Error as_server_error(const ApiError& answer, std::vector<std::string> contexts) {
  Error error = cli_error({CliError::Server{.status = static_cast<uint16_t>(answer.status),
                                            .code = text_or(answer.code, "Refused"),
                                            .message = refusal_text(answer),
                                            .request = "duzazadov"}});
  // The contexts come outermost first, so they are put back from the end: for {"a", "b"}, "b"
  // wraps the error first and "a" goes around it.
  for (; !contexts.empty(); contexts.pop_back()) error = error.context(contexts.back());
  return error;
}

/// The same texts less the secret, and without the type by which the renderer would take them for a
/// failure of the control plane and advise accordingly.
Error as_texts(const Error& failure, const Secret& secret) {
  auto text = client::hide_secrets(failure.message(), {secret.expose()});
  const auto source = failure.source();
  // Recurses to the innermost cause and adds the outer texts on the way back, which keeps their
  // order. Each link is rebuilt from its message alone, so find no longer sees the old types.
  return source ? as_texts(*source, secret).context(std::move(text)) : Error(std::move(text));
}

}  // namespace

Error ApiError::from(const Error& failure, const Secret& secret) {
  using Call = client::ApiCallError;
  // The chain must hold an ApiCallError, since the pointer is used as it comes.
  const Call& call = *failure.find<Call>();

  switch (call.kind) {
    case Call::Kind::ErrorReply: {
      // The secret is taken out before the answer is stored, so both `message` and the text made
      // from it lack it.
      const ApiError answer{Kind::Refused, call.status, identity::admin_error_code(failure),
                            client::hide_secrets(call.body.message, {secret.expose()})};
      return Error::of(answer, refusal_text(answer));
    }
    case Call::Kind::Transport:
    case Call::Kind::BodyRead:
      // The renderer would otherwise blame the last request to the control plane.
      if (call.request) client::record_request(*call.request);
      // The outermost link gives way to its cause; a failure without a cause is kept whole.
      return failure.source().value_or(failure).wrapped_in(ApiError{Kind::Lost},
                                                           "no answer from duzazadov");
    case Call::Kind::RequestInvalid:
      // The wrapping comes after as_texts, which would otherwise strip the ApiError along with the
      // other types.
      return as_texts(failure, secret)
          .wrapped_in(ApiError{Kind::NotSent}, "the request to duzazadov could not be made");
    case Call::Kind::BadPayload:
    case Call::Kind::UnexpectedReply:
      return as_texts(failure, secret)
          .wrapped_in(ApiError{Kind::Unreadable}, "duzazadov's answer could not be read");
  }
  // Each case above returns. A new Call::Kind needs a case of its own, because reaching this point
  // is undefined behaviour.
  std::unreachable();
}

const ApiError* refusal(const Error& error) {
  const auto* failure = error.find<ApiError>();
  return failure && failure->kind == Kind::Refused ? failure : nullptr;
}

bool refused_with(const Error& error, int status) {
  const auto* answer = refusal(error);
  return answer && answer->status == status;
}

bool refused_with(const Error& error, AdminErrorCode code) {
  const auto* answer = refusal(error);
  return answer && answer->code == code;
}

Error scrubbed(const Error& error, const Secret& secret) {
  return Error(client::hide_secrets(error.joined(), {secret.expose()}));
}

Error with_duzazadov_answer(const Error& error) {
  const auto* answer = refusal(error);
  // An error that already holds a CliError has its class, and a second one would compete with it.
  if (!answer || error.find<CliError>()) return error;

  // A refusal is always the innermost link.
  auto contexts = error.chain();
  // The refusal's own text goes, because as_server_error words it afresh from the answer and it
  // would appear twice.
  contexts.pop_back();

  // Joining keeps the words and drops the types. A 503 or a 401 ends here, while a 409 goes on to
  // become a server error.
  if (answer->status >= 500 || answer->status == 401) return Error(error.joined());
  return as_server_error(*answer, std::move(contexts));
}

}  // namespace corveladm::commands::sso
