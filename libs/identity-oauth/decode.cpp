/*
 * Sorts a reply into a decoded grant or an `OAuthError`. A success is parsed as JSON, and a
 * success that does not parse counts as a transport failure. Any other reply goes to
 * `decode_failure`, which checks for a rate limit first, then for an error code, and falls back to
 * the raw status and text.
 */
#include "identity-oauth/decode.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "identity-oauth/error.hpp"

namespace corvel::oauth {
namespace {

using Kind = OAuthError::Kind;

constexpr int TOO_MANY_REQUESTS = 429;
/// A grant or a refusal is a few fields; more is a fault of the server, and not read.
constexpr size_t LARGEST_REPLY = 1 << 20;

template <class Grant>
Result<Grant> decode(http::Response& response) {
  if (!response.is_success()) return decode_failure(response);

  // A body that cannot be read in full, one over the limit included, is reported as a transport
  // failure although the status was a success.
  const auto bytes = response.bytes(LARGEST_REPLY);
  if (!bytes) return transport_failure(bytes.error());

  auto grant = record::from_json<Grant>(*bytes);
  if (grant) return grant;

  // Builds a chain of three: the parse error, a `Decode` error with the URL, and the `OAuthError`
  // outside.
  return transport_failure(grant.error().wrapped_in(
      http::TransportError{.kind = http::TransportError::Kind::Decode, .url = response.url()}));
}

/// What stands from the word's first digit to its last, if that is a number.
std::optional<uint64_t> number_in(std::string_view word) {
  constexpr std::string_view DIGITS = "0123456789";

  // "(30)" gives 30, while "1.5" and "10-20" give nothing, because the text between their digits
  // spoils the parse.
  const size_t first = word.find_first_of(DIGITS);
  if (first == word.npos) return std::nullopt;
  return parse_int<uint64_t>(word.substr(first, word.find_last_of(DIGITS) - first + 1)).ok();
}

// Skips leading punctuation, so "(seconds)" matches. The comparison is case-sensitive, and a word
// without letters leaves an empty view that does not match.
bool names_seconds(std::string_view word) {
  return std::string_view(std::ranges::find_if(word, is_alpha), word.end()).starts_with("second");
}

}  // namespace

Result<TokenGrantResponse> decode_token_response(http::Response& response) {
  return decode<TokenGrantResponse>(response);
}

Result<DeviceAuthorizationResponse> decode_device_authorization(http::Response& response) {
  return decode<DeviceAuthorizationResponse>(response);
}

Error decode_failure(http::Response& response) {
  const auto bytes = response.bytes(LARGEST_REPLY);
  const auto text = bytes ? from_utf8_lossy(*bytes) : std::string();
  // A body that is not a valid error object becomes an empty one, so the checks below still run.
  const auto body = OAuthErrorBody::parse(text).value_or(OAuthErrorBody{});

  // Comes before the code check, so a 429 is a rate limit even if its body names an error. The
  // header's wait takes precedence over one found in the description.
  if (response.status() == TOO_MANY_REQUESTS) {
    auto wait = retry_after_header_seconds(response.headers());
    if (!wait && body.error && body.description) {
      wait = retry_after_description_seconds(*body.description);
    }
    return Error::of(OAuthError{.kind = Kind::RateLimited, .retry_after = wait});
  }
  if (body.error) return Error::of(OAuthError{.kind = Kind::OAuth, .body = body});
  return Error::of(
      OAuthError{.kind = Kind::UnexpectedResponse, .status = response.status(), .text = text});
}

// The cause stays in the chain, and its message is copied to `text` for display.
Error transport_failure(const Error& cause) {
  return cause.wrapped_in(OAuthError{.kind = Kind::Transport, .text = cause.message()});
}

std::optional<uint64_t> retry_after_header_seconds(const http::Headers& headers) {
  const auto value = headers.get("retry-after");
  if (!value || !is_ascii(*value) || !http::is_valid_header_value(*value)) return std::nullopt;
  // "120" gives 120. A date does not parse and gives nothing, which lets `decode_failure` try the
  // description.
  return parse_int<uint64_t>(trim(*value)).ok();
}

std::optional<uint64_t> retry_after_description_seconds(std::string_view description) {
  const auto words = split_whitespace(description);

  std::optional<uint64_t> first;
  for (size_t i = 0; i < words.size(); ++i) {
    const auto number = number_in(words[i]);
    // In "after 3 tries wait 30 seconds", 3 is kept as `first`, but 30 stands before "seconds" and
    // is returned. "retry in 30s" has no such word, so the loop ends and `first`, 30, is the
    // answer.
    if (number && i + 1 < words.size() && names_seconds(words[i + 1])) return number;
    if (!first) first = number;
  }
  return first;
}

}  // namespace corvel::oauth
