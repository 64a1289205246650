/*
 * Brings MAC addresses into one spelling so that they can be compared as text, turns the media's
 * loader configuration into the installed system's, and renders pool commands for display. The
 * functions keep no state and change no file: each returns new text or values, or an error.
 */
#include "corvel-setupd/service/storage/host_edits.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-setupd/service/storage/installed.hpp"

namespace corvel::setupd::storage {
namespace {

/// One group of a MAC: an optional "+" and hexadecimal digits, at most ff.
Result<uint8_t> mac_byte(std::string_view group) {
  if (group.empty()) return fail("cannot parse integer from empty string");
  // The sign is not a digit, so a lone "+" fails the next test.
  if (group.front() == '+') group.remove_prefix(1);
  if (group.empty() || !all_bytes(group, is_hex_digit))
    return fail("invalid digit found in string");
  unsigned value = 0;
  for (char c : group) {
    value = value * 16 + static_cast<unsigned>(hex_value(c));
    // Tested after each digit, so a long group cannot overflow: "100" reaches 256 and is refused,
    // while "00ab" passes as ab.
    if (value > 0xff) return fail("number too large to fit in target type");
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

Result<std::string> normalize_mac(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (std::string_view group : split(text, ":")) {
    auto byte = mac_byte(group);
    if (!byte) return byte.error().context(fmt::format("{} is not a MAC address", quote(text)));
    bytes.push_back(*byte);
  }
  if (bytes.size() != 6) return fail("{} is not a MAC address", quote(text));
  // Two lowercase digits per byte, so "0:c:29:AB:cd:ef" becomes "00:0c:29:ab:cd:ef".
  return join(bytes, ":", [](uint8_t byte) { return fmt::format("{:02x}", byte); });
}

Result<admin_nic::NicLink> normalized(const admin_nic::NicLink& link) {
  if (const auto* mac = std::get_if<admin_nic::Mac>(&link))
    return admin_nic::NicLink(admin_nic::Mac{TRY(normalize_mac(mac->mac))});
  admin_nic::Aggregation aggregation = std::get<admin_nic::Aggregation>(link);
  // One bad member fails the whole link; the aggregation's other fields are kept as they were.
  for (auto& member : aggregation.member_macs) member = TRY(normalize_mac(member));
  return admin_nic::NicLink(std::move(aggregation));
}

Result<std::string> loader_conf_for_vesprix(std::string_view text) {
  const auto all = lines(text);
  const auto has = [&](std::string_view wanted) {
    return std::ranges::any_of(all, [&](std::string_view line) { return trim(line) == wanted; });
  };
  // Both lines must be there before anything is removed. The result has no headnode line, so
  // passing it through again fails here.
  if (!has(R"(headnode="true")"))
    return fail(R"(loader.conf has no headnode="true" line to remove)");
  if (!has(R"(vesprix="true")"))
    return fail(R"(loader.conf has no vesprix="true" line to boot by)");
  std::string out;
  for (std::string_view line : all) {
    const std::string_view trimmed = trim(line);
    if (trimmed == R"(headnode="true")" || is_installer_line(line)) continue;
    // Kept lines go out untrimmed, each with a newline, even if the last had none.
    out += fmt::format("{}\n", line);
  }
  return out;
}

Result<std::string> zpool_commands_shown(const host_resources::resources::ZpoolSpec& spec) {
  const auto commands = TRY(host_resources::resources::zpool_create_commands(spec));
  return join(commands, ", then ",
              [](const auto& arguments) { return fmt::format("zpool {}", join(arguments, " ")); });
}

}  // namespace corvel::setupd::storage
