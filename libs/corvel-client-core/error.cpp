#include "corvel-client-core/error.hpp"

#include <algorithm>
#include <utility>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/encoding.hpp"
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

/// The length of `secret` at the start of `text`, where any byte may stand percent-encoded in
/// either case and a space as "+"; 0 if it is not there.
size_t encoded_length(std::string_view text, std::string_view secret) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  const auto decodes_to = [&](size_t at, char wanted) {
    return at + 2 < text.size() && text[at] == '%' && hex(text[at + 1]) >= 0 &&
           hex(text[at + 2]) >= 0 &&
           static_cast<char>(hex(text[at + 1]) * 16 + hex(text[at + 2])) == wanted;
  };
  size_t at = 0;
  for (const char wanted : secret) {
    if (decodes_to(at, wanted)) {
      at += 3;
    } else if (at < text.size() && (text[at] == wanted || (text[at] == '+' && wanted == ' '))) {
      at += 1;
    } else {
      return 0;
    }
  }
  return at;
}

/// `text` with the marker for each place where `secret` stands, plain or percent-encoded.
std::string without_encoded(std::string_view text, std::string_view secret) {
  std::string hidden;
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = encoded_length(text.substr(at), secret)) {
      hidden += "<redacted>";
      at += length;
    } else {
      hidden += text[at++];
    }
  }
  return hidden;
}

/// The secret as ISO 8859-1 bytes, which a server may send it back as; none unless every
/// character has such a byte and one is not ASCII.
std::optional<std::string> latin1_form(std::string_view secret) {
  if (is_ascii(secret) || !is_valid_utf8(secret)) return std::nullopt;
  std::string bytes;
  for (const char32_t c : to_chars(secret)) {
    if (c > 0xFF) return std::nullopt;
    bytes += static_cast<char>(c);
  }
  return bytes;
}

/// The spellings of a secret that are not read as its characters: other bytes for them, its
/// base64 (as a header carries a credential), and its letters in one case.
std::vector<std::string> other_forms(std::string_view secret) {
  std::vector<std::string> forms;
  if (auto latin1 = latin1_form(secret)) forms.push_back(std::move(*latin1));
  // The padded form first, so that no "=" is left behind the others.
  auto standard = crypto::base64_encode(secret);
  forms.push_back(standard);
  while (standard.ends_with('=')) standard.pop_back();
  forms.push_back(std::move(standard));
  forms.push_back(crypto::base64url_encode(secret));
  forms.push_back(ascii_upper(secret));
  forms.push_back(ascii_lower(secret));
  std::erase_if(forms, [&](const std::string& form) { return form == secret || form.empty(); });
  return forms;
}

/// Whether any form of a secret is left in the text.
bool holds_secret(std::string_view text, std::initializer_list<std::string_view> secrets) {
  return hide_secrets(std::string(text), secrets) != text;
}

/// Whether a header that a reply carried holds one, before its bytes are shown as text.
bool headers_hold_secret(const http::Headers& headers,
                         std::initializer_list<std::string_view> secrets) {
  return std::ranges::any_of(headers,
                             [&](const auto& field) { return holds_secret(field.value, secrets); });
}

}  // namespace

std::string hide_secrets(std::string text, std::initializer_list<std::string_view> secrets) {
  for (const auto secret : secrets) {
    if (secret.empty()) continue;
    for (const auto& quoted : {record::to_json(std::string(secret)), quote(secret)}) {
      text = replace_all(text, quoted, "\"<redacted>\"");
      // Inside a longer string, the same escapes stand without the quotes.
      const auto inner = std::string_view(quoted).substr(1, quoted.size() - 2);
      if (inner != secret) text = replace_all(text, inner, "<redacted>");
    }
    text = without_encoded(text, secret);
    // On the bytes: a form that is not UTF-8 would no longer match once shown as text.
    for (const auto& form : other_forms(secret)) text = replace_all(text, form, "<redacted>");
  }
  return text;
}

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

bool unanswered(const Error& error) {
  const auto* call = error.find<ApiCallError>();
  return call && call->kind == ApiCallError::Kind::Transport;
}

Error without_secrets(const Error& error, std::initializer_list<std::string_view> secrets) {
  const auto* call = error.find<ApiCallError>();
  if (!call || std::ranges::all_of(secrets, &std::string_view::empty)) return error;
  if (!call->payload && !holds_secret(error.joined(), secrets) &&
      !headers_hold_secret(call->headers, secrets)) {
    return error;
  }

  auto hidden = *call;
  hidden.payload.reset();
  hidden.reason = hide_secrets(hidden.reason, secrets);
  hidden.body.message = hide_secrets(hidden.body.message, secrets);
  hidden.body.request_id = hide_secrets(hidden.body.request_id, secrets);
  if (hidden.body.error_code)
    hidden.body.error_code = hide_secrets(*hidden.body.error_code, secrets);
  hidden.headers = {};
  for (const auto& [name, value] : call->headers)
    hidden.headers.add(name, hide_secrets(value, secrets));

  // What lies below a failure that is still the outermost link is kept, for the renderer to read
  // its type, unless it quotes a secret too.
  const auto below = error.cause<ApiCallError>() ? error.source() : std::nullopt;
  if (!below) return Error::of(std::move(hidden));
  if (!holds_secret(below->joined(), secrets)) return below->wrapped_in(std::move(hidden));
  return Error(hide_secrets(below->joined(), secrets)).wrapped_in(std::move(hidden));
}

}  // namespace corvel::client
