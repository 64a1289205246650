/*
 * Tests and rewrites the short texts of a document, with no look-ups and no shared state. Some
 * checks build on others: a host name is a list of labels, and an object name must also fail the
 * UUID test. The checks answer yes or no, while `normalize_mac` and `parent_zone` return a new
 * string or nothing.
 */
#include "corvel-config-core/answers/values.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/uuid.hpp"

namespace corvel::config {
namespace {

constexpr size_t MAX_HOSTNAME_LENGTH = 253;
constexpr size_t MAX_LABEL_LENGTH = 63;

}  // namespace

bool is_valid_uuid(std::string_view text) {
  return Uuid::parse_hyphenated(text).has_value();
}

std::optional<std::string> normalize_mac(std::string_view text) {
  // One separator is chosen for the whole text, so in a mix of both a hyphen stays inside a group
  // and fails the digit test.
  auto groups = split(text, text.contains(':') ? ":" : "-");
  if (groups.size() != 6) return std::nullopt;

  std::string mac;
  for (std::string_view group : groups) {
    // `+a` becomes `a` and is then padded to `0a`, while a lone `+` is left alone and fails as a
    // digit.
    if (group.size() == 2 && group.front() == '+') group.remove_prefix(1);
    if (group.empty() || group.size() > 2 || !all_bytes(group, is_hex_digit)) return std::nullopt;

    if (!mac.empty()) mac += ':';
    if (group.size() == 1) mac += '0';
    mac += group;
  }
  return ascii_lower(mac);
}

bool is_valid_hostname(std::string_view text) {
  return text.size() <= MAX_HOSTNAME_LENGTH &&
         std::ranges::all_of(split(text, "."), is_valid_host_label);
}

bool is_valid_host_label(std::string_view text) {
  if (text.empty() || text.size() > MAX_LABEL_LENGTH) return false;
  if (text.starts_with('-') || text.ends_with('-')) return false;
  return all_bytes(text, [](char c) { return is_alnum(c) || c == '-'; });
}

bool is_valid_rack_name(std::string_view text) {
  return !text.empty() &&
         all_bytes(text, [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

bool is_valid_nic_tag(std::string_view text) {
  if (text.empty() || text.size() > LONGEST_NIC_TAG) return false;
  return all_bytes(text, [](char c) { return is_alnum(c) || c == '_'; });
}

bool is_valid_object_name(std::string_view text) {
  if (text.empty() || text.size() > MAX_LABEL_LENGTH) return false;
  // A UUID that begins with a lower-case letter would pass the other tests.
  if (!is_lower(text.front()) || text.back() == '-' || is_valid_uuid(text)) return false;
  return all_bytes(text, [](char c) { return is_alnum(c) || c == '-'; });
}

std::optional<std::string> parent_zone(std::string_view domain) {
  auto halves = split_once(domain, ".");
  // `host.` has a dot but nothing after it, so it has no parent.
  if (!halves || halves->second.empty()) return std::nullopt;
  return std::string(halves->second);
}

}  // namespace corvel::config
