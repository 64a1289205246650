// Readers of what ipmitool prints about the baseboard management controller itself: its
// identity (mc info), self-test, watchdog, first LAN channel, users and serial over LAN; and the
// security posture judged from them.
//
// Every reader takes the whole output of a successful run and never fails: a line it does not
// know is skipped, and a field that no line sets keeps its start value. Listings of "Label :
// value" lines split at the first colon, trim both sides and compare labels exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corveld-cn-platform/vesprix/ipmi/model.hpp"

namespace corvel::cn_platform {

struct McInfo {
  std::string manufacturer;
  std::string firmware;
  std::string ipmi_version;
  std::string product_id;  ///< "256 (0x0100)" reads as "256 / 0x0100"
  bool is_dell = false;
};

/// The number that a text begins with, as a word of its own: "115.2 kbps" gives 115.2, "12W"
/// nothing.
std::optional<double> lead_num(std::string_view text);

/// Digits after an optional "+", within 32 bits.
std::optional<uint32_t> read_u32(std::string_view text);

McInfo parse_mc_info(std::string_view text);
/// The first "Selftest" value, or "unknown".
std::string parse_selftest(std::string_view text);
/// Updates the action, the running flag and a countdown not yet set.
void parse_watchdog(std::string_view text, Watchdog& watchdog);

/// "BMC", or "iDRAC8" for a Dell product ID beginning "256", else "iDRAC9".
std::string bmc_name_for(bool is_dell, std::string_view product_id);

BmcNet parse_lan_print(std::string_view text);

struct LanSecurity {
  std::string snmp_community;
  std::string auth_type;  ///< "MD5", "MD2", "password" or "none"
  std::string cipher_suites;
};
LanSecurity parse_lan_security(std::string_view text);

/// "0–17 advertised" for a run of consecutive suites; otherwise the list as printed.
std::string compact_cipher_list(std::string_view value);

struct UserTable {
  std::vector<BmcUser> users;
  uint32_t max_users = 0;
  uint32_t enabled_users = 0;
};
/// `user summary 1` with `user list 1`.
UserTable parse_users(std::string_view summary, std::string_view table);

Sol parse_sol_info(std::string_view text);

/// Up to five findings on the BMC's settings, in a fixed order.
std::vector<PostureFinding> derive_posture(const Bmc& bmc);

}  // namespace corvel::cn_platform
