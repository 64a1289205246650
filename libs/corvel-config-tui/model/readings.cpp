/*
 * Reads typed text leniently as values: trimmed pieces, leading integers, plain names and machine
 * identities. What cannot be read becomes an empty result or a fallback, so callers choose their
 * own default.
 */
#include "corvel-config-tui/model/readings.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/values.hpp"

namespace corvel::config::tui {

std::optional<std::string> non_blank(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  for (auto piece : split(text, ",")) {
    if (auto item = non_blank(piece)) items.push_back(*item);
  }
  return items;
}

std::optional<int64_t> js_int(std::string_view text) {
  text = trim_start(text);
  bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);

  // Only the leading digits are parsed, so "12px" gives 12 and "-3.9" gives -3. The sign is
  // already off, so negating the value cannot overflow.
  auto value = parse_int<int64_t>(text.substr(0, text.find_first_not_of("0123456789")));
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::string sanitize_name(std::string_view raw, std::string_view fallback) {
  std::string name;
  bool replacing = false;
  for (char c : to_lower(raw)) {
    bool kept = is_lower(c) || is_digit(c) || c == '-';
    // A run of other characters becomes one dash, but a typed dash is kept as it is: "a & b" gives
    // "a-b", and "a -b" gives "a--b".
    if (kept || !replacing) name += kept ? c : '-';
    replacing = !kept;
  }

  auto core = trim_end(trim_start(name, '-'), '-');
  return std::string(core.empty() ? fallback : core);
}

std::optional<Ident> parse_ident(std::string_view line) {
  auto words = split_whitespace(line);
  if (words.empty()) return std::nullopt;

  Ident ident;
  if (words.size() > 1) ident.hostname = words[1];
  // The serial accepts anything, so the UUID and the MAC must be tried before it.
  if (is_valid_uuid(words[0])) {
    ident.match.server_uuid = ascii_lower(words[0]);
  } else if (auto mac = normalize_mac(words[0])) {
    ident.match.mac = mac;
  } else {
    ident.match.serial = words[0];
  }
  return ident;
}

}  // namespace corvel::config::tui
