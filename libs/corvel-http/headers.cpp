/*
 * Keeps header fields in a plain list and searches it from the front, so repeated names and their
 * order survive. The free functions hold the rules on names and values that other code relies on:
 * the client checks values and strips credentials with them, and `to_string` masks by the same
 * list.
 */
#include "corvel-http/headers.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::http {

// The view points into the stored field, so it must not be used after the list is changed or
// destroyed.
std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& field : fields_) {
    if (equals_ignoring_ascii_case(field.name, name)) return field.value;
  }
  return std::nullopt;
}

void Headers::add(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

// The new field goes to the end of the list, not to the place of an old one.
void Headers::set(std::string name, std::string value) {
  remove(name);
  add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_,
                [&](const Header& field) { return equals_ignoring_ascii_case(field.name, name); });
}

std::string Headers::to_string() const {
  const auto shown = [](const Header& field) {
    return quote(ascii_lower(field.name)) + ": " +
           (is_credential_header(field.name) ? "Sensitive" : quote(field.value));
  };
  return '{' + join(fields_, ", ", shown) + '}';
}

bool is_valid_header_value(std::string_view value) {
  // Read as unsigned, bytes from 0x80 up pass, so UTF-8 text is accepted; carriage return and line
  // feed are refused.
  return std::ranges::all_of(
      value, [](unsigned char byte) { return byte == '\t' || (byte >= ' ' && byte != 0x7F); });
}

// A name added here is both masked in diagnostics and dropped when a redirect leaves the origin.
// It must be in lower case to match.
bool is_credential_header(std::string_view name) {
  const auto lower = ascii_lower(name);
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
         lower == "set-cookie" || lower == "x-dorva-capability";
}

Result<Header> bearer_header(std::string_view token) {
  if (!is_valid_header_value(token)) return fail("failed to parse header value");
  return Header{"Authorization", fmt::format("Bearer {}", token)};
}

}  // namespace corvel::http
