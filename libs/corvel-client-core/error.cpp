#include "corvel-client-core/error.hpp"

#include <algorithm>
#include <utility>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-http/status.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"

namespace corvel::client {
namespace {

/// b"...", in printable ASCII whatever the bytes are.
std::string bytes_literal(std::string_view bytes) {
  constexpr std::string_view ESCAPED = "\"\\\n\r\t";
  constexpr std::string_view LETTERS = "\"\\nrt";

  std::string text = "b\"";
  for (char byte : bytes) {
    if (size_t index = ESCAPED.find(byte); index != ESCAPED.npos) {
      text += {'\\', LETTERS[index]};
    } else if (byte >= ' ' && byte <= '~') {
      text += byte;
    } else {
      text += fmt::format("\\x{:02x}", static_cast<unsigned char>(byte));
    }
  }
  return text + '"';
}

std::string masked(std::string text, std::initializer_list<std::string_view> secrets) {
  for (const auto secret : secrets) {
    if (secret.empty()) continue;
    for (const auto& quoted : {record::to_json(std::string(secret)), quote(secret)}) {
      text = replace_all(text, quoted, "\"<redacted>\"");
    }
    text = replace_all(text, secret, "<redacted>");
  }
  return text;
}

}  // namespace

std::string ApiCallError::message() const {
  switch (kind) {
    case Kind::RequestInvalid:
      return fmt::format("Invalid Request: {}", reason);
    case Kind::Transport:
      return fmt::format("Communication Error: {}", reason);
    case Kind::ErrorReply:
      return fmt::format("Error Response: status: {}; headers: {}; value: {}",
                         http::status_text(status), headers, record::to_debug(body));
    case Kind::BodyRead:
      return fmt::format("Invalid Response Body Bytes: {}", reason);
    case Kind::BadPayload:
      return fmt::format("Invalid Response Payload ({}): {}",
                         payload ? bytes_literal(*payload) : "<redacted>", reason);
    case Kind::UnexpectedReply:
      return fmt::format("Unexpected Response: {}",
                         fmt::format("Response {{ status: {}, headers: {} }}", status, headers));
  }
  std::unreachable();
}

const ApiCallError* error_reply(const Error& error) {
  const auto* failure = error.find<ApiCallError>();
  return failure && failure->kind == ApiCallError::Kind::ErrorReply ? failure : nullptr;
}

std::optional<int> error_status(const Error& error) {
  const auto* refusal = error_reply(error);
  return refusal ? std::optional(refusal->status) : std::nullopt;
}

Error without_secrets(const Error& error, std::initializer_list<std::string_view> secrets) {
  const auto* call = error.find<ApiCallError>();
  if (!call || !(error_reply(error) || call->payload)) return error;
  if (std::ranges::all_of(secrets, &std::string_view::empty)) return error;

  auto hidden = *call;
  hidden.payload.reset();
  hidden.reason = masked(hidden.reason, secrets);
  hidden.body.message = masked(hidden.body.message, secrets);
  return Error::of(std::move(hidden));
}

}  // namespace corvel::client
