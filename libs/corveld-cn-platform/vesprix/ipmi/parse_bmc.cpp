/*
 * Each listing reader walks its text once, hands every labelled line to a lambda that compares the
 * label, and writes the value into a record that starts out empty or with defaults. No state
 * survives a call, so the readers can run in any order. The posture step at the end reads no text:
 * it judges a Bmc record, so the cipher, SNMP, auth, user, self-test and SOL fields must be filled
 * in before it runs. The two number readers at the top are shared with the power and inventory
 * readers.
 */
#include "corveld-cn-platform/vesprix/ipmi/parse_bmc.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corveld-cn-platform/vesprix/ipmi/parse_power.hpp"

namespace corvel::cn_platform {
namespace {

/// Calls `apply` with the label and value of every "label: value" line, in order.
void for_each_labelled(std::string_view text,
                       const std::function<void(std::string_view, std::string_view)>& apply) {
  for (const auto line : lines(text)) {
    // Only the first colon separates, so a value with colons of its own, such as a MAC address,
    // arrives whole. A continuation line that begins with the colon yields an empty label, which
    // no reader matches.
    const auto halves = split_once(line, ":");
    if (!halves) continue;
    apply(trim(halves->first), trim(halves->second));
  }
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Searches for words inside the lowered value, so extra text around them does no harm: "Power
// Cycle (0x03)" gives "power-cycle". A value with none of these words counts as "none". The
// results are the same strings that parse_chassis_status offers as action_options, so change both
// together.
std::string watchdog_action(std::string_view value) {
  const auto lower = ascii_lower(value);
  if (contains(lower, "no action")) return "none";
  if (contains(lower, "reset")) return "reset";
  if (contains(lower, "cycle")) return "power-cycle";
  if (contains(lower, "down")) return "power-down";
  return "none";
}

// "256 (0x0100)" splits at the bracket into "256 " and "0x0100)", and the closing bracket is then
// cut off. The decimal number must stay in front because bmc_name_for looks at how the text
// begins.
std::string product_id_of(std::string_view value) {
  const auto open = split_once(value, "(");
  if (!open) return std::string(value);
  return fmt::format("{} / {}", trim(open->first), trim(trim_end(open->second, ')')));
}

}  // namespace

// Returns nothing rather than 0 for blank text or a first word that is no number, so callers can
// tell a missing figure from a real zero.
std::optional<double> lead_num(std::string_view text) {
  const auto words = split_whitespace(text);
  if (words.empty()) return std::nullopt;
  const auto number = parse_double(words.front());
  if (!number) return std::nullopt;
  return *number;
}

// The text has to be the number and nothing else; for values followed by a unit or a remark the
// readers use lead_num.
std::optional<uint32_t> read_u32(std::string_view text) {
  auto number = parse_int<uint32_t>(text);
  if (!number) return std::nullopt;
  return *number;
}

McInfo parse_mc_info(std::string_view text) {
  McInfo info;
  for_each_labelled(text, [&](std::string_view label, std::string_view value) {
    if (label == "Manufacturer Name") info.manufacturer = value;
    if (label == "Firmware Revision") info.firmware = value;
    if (label == "IPMI Version") info.ipmi_version = value;
    if (label == "Product ID") info.product_id = product_id_of(value);
  });
  // Decided after the walk, when the manufacturer is known wherever its line stood. Upper-casing
  // first lets "Dell Inc." and "DELL Inc" both match.
  info.is_dell = contains(ascii_upper(info.manufacturer), "DELL");
  return info;
}

// The optional marks whether a line was seen, so a first "Selftest" line with an empty value gives
// an empty text, not "unknown".
std::string parse_selftest(std::string_view text) {
  std::optional<std::string> verdict;
  for_each_labelled(text, [&](std::string_view label, std::string_view value) {
    if (label == "Selftest" && !verdict) verdict = std::string(value);
  });
  return verdict.value_or("unknown");
}

// Works on the caller's record in place, so what the text does not mention keeps its earlier
// value, such as the defaults set by parse_chassis_status.
void parse_watchdog(std::string_view text, Watchdog& watchdog) {
  for_each_labelled(text, [&](std::string_view label, std::string_view value) {
    if (label == "Watchdog Timer Actions") watchdog.action = watchdog_action(value);
    if (label == "Watchdog Timer Is")
      watchdog.running = equals_ignoring_ascii_case(value, "running");
    // The first countdown that reads wins: after "Initial Countdown: 15 sec" has set 15, the
    // present countdown is ignored. A value that does not read leaves the field open for the next
    // line.
    if ((label == "Initial Countdown" || label == "Present Countdown") && !watchdog.countdown) {
      if (const auto seconds = lead_num(value)) watchdog.countdown = saturated_u32(*seconds);
    }
  });
}

// The prefix test holds for a bare "256" as well as for the "256 / 0x0100" that product_id_of
// writes.
std::string bmc_name_for(bool is_dell, std::string_view product_id) {
  if (!is_dell) return "BMC";
  return product_id.starts_with("256") ? "iDRAC8" : "iDRAC9";
}

BmcNet parse_lan_print(std::string_view text) {
  BmcNet net;
  for_each_labelled(text, [&](std::string_view label, std::string_view value) {
    if (label == "IP Address Source") {
      // Every source that does not mention DHCP is reported as "Static"; the field stays empty
      // only when the line is missing.
      net.ip_source = contains(ascii_lower(value), "dhcp") ? "DHCP" : "Static";
    }
    if (label == "IP Address") net.ip = value;
    if (label == "Subnet Mask") net.mask = value;
    if (label == "MAC Address" && net.mac.empty()) net.mac = value;
    if (label == "Default Gateway IP") net.gateway = value;
    // A word such as "Disabled" is no number and becomes 0, which the model defines as no VLAN.
    if (label == "802.1q VLAN ID") net.vlan = read_u32(value).value_or(0);
  });
  return net;
}

LanSecurity parse_lan_security(std::string_view text) {
  LanSecurity security;
  for_each_labelled(text, [&](std::string_view label, std::string_view value) {
    // The first of the two lines decides, since it always stores something, at least "none".
    // Within that line the order of the tests ranks the types: "NONE MD2 MD5 PASSWORD" gives
    // "MD5".
    if ((label == "Auth Type Support" || label == "Auth Type Enable") &&
        security.auth_type.empty()) {
      security.auth_type = contains(value, "MD5")                     ? "MD5"
                           : contains(value, "MD2")                   ? "MD2"
                           : contains(ascii_lower(value), "password") ? "password"
                                                                      : "none";
    }
    if (label == "RMCP+ Cipher Suites") security.cipher_suites = compact_cipher_list(value);
    if (label == "SNMP Community String") security.snmp_community = value;
  });
  return security;
}

// "0,1,2,3" becomes "0–3 advertised", while "3,17" has a gap and stays as printed. A single suite
// also stays as printed, because a run needs at least two.
std::string compact_cipher_list(std::string_view value) {
  std::vector<uint32_t> suites;
  for (const auto piece : split(value, ",")) {
    if (const auto suite = read_u32(trim(piece))) suites.push_back(*suite);
  }
  bool consecutive = suites.size() >= 2;
  for (size_t i = 1; i < suites.size() && consecutive; ++i) {
    // The check against the maximum keeps the addition from wrapping to 0, which would make
    // 4294967295 followed by 0 look consecutive.
    consecutive =
        suites[i - 1] != std::numeric_limits<uint32_t>::max() && suites[i] == suites[i - 1] + 1;
  }
  if (consecutive) return fmt::format("{}\u2013{} advertised", suites.front(), suites.back());
  return std::string(trim(value));
}

UserTable parse_users(std::string_view summary, std::string_view table) {
  UserTable users;
  for_each_labelled(summary, [&](std::string_view label, std::string_view value) {
    if (label == "Maximum IDs") users.max_users = read_u32(value).value_or(0);
    if (label == "Enabled User Count") users.enabled_users = read_u32(value).value_or(0);
  });
  for (const auto line : lines(table)) {
    const auto words = split_whitespace(line);
    if (words.size() < 2) continue;
    const auto id = read_u32(words[0]);
    // A heading row has no numeric ID. A slot without a name has its first true/false column in
    // second place, which would otherwise be taken for the name.
    if (!id || words[1] == "true" || words[1] == "false") continue;
    // Slots without access are left out, which is why each listed user can be marked enabled
    // below. The enabled_users count comes from the summary instead and need not equal the length
    // of this list.
    if (contains(ascii_upper(line), "NO ACCESS")) continue;
    // The privilege is the last column: "2 root true true true ADMINISTRATOR" gives ID 2, "root"
    // and "ADMINISTRATOR", the spelling derive_posture compares with.
    users.users.push_back({.id = *id,
                           .name = std::string(words[1]),
                           .priv = std::string(words.back()),
                           .enabled = true});
  }
  return users;
}

Sol parse_sol_info(std::string_view text) {
  // These defaults stand when their lines are missing; both flags start as false.
  Sol sol{.bitrate = "115.2 kbps", .payload_port = 623, .priv = "ADMINISTRATOR"};
  for_each_labelled(text, [&](std::string_view label, std::string_view value) {
    if (label == "Enabled") {
      sol.enabled = equals_ignoring_ascii_case(value, "true");
    } else if (label == "Force Encryption") {
      sol.encryption = equals_ignoring_ascii_case(value, "true");
    } else if (label == "Privilege Level") {
      sol.priv = value;
    } else if (label == "Payload Port") {
      // lead_num accepts a port followed by its hexadecimal form, as in "623 (0x026f)", which
      // read_u32 would refuse.
      const auto port = lead_num(value);
      sol.payload_port = port ? saturated_u32(*port) : 623;
    } else if (contains(label, "Bit Rate")) {
      if (const auto rate = lead_num(value)) sol.bitrate = plain_decimal(*rate) + " kbps";
    }
  });
  return sol;
}

// The checks are independent and run in the order in which the findings appear. An empty Bmc
// yields no findings.
std::vector<PostureFinding> derive_posture(const Bmc& bmc) {
  std::vector<PostureFinding> findings;
  // Both forms compact_cipher_list can return, the folded run and the list as printed, begin with
  // the first suite number.
  if (bmc.cipher_suites.starts_with('0')) {
    findings.push_back(
        {.severity = "err",
         .title = "Cipher suite 0 advertised (no auth, no encryption)",
         .detail = fmt::format("RMCP+ {} ; suite 0 lets a client authenticate with neither "
                               "integrity nor confidentiality.",
                               bmc.cipher_suites),
         .fix = "Restrict to suites 3 / 17 (HMAC-SHA + AES-128). lan set <ch> cipher_privs"});
  }
  if (equals_ignoring_ascii_case(bmc.snmp_community, "public")) {
    findings.push_back(
        {.severity = "warn",
         .title = "SNMP community is \u2018public\u2019",
         .detail = "The default read community is set on the BMC LAN channel \u2014 anyone on the "
                   "management VLAN can read sensors and inventory.",
         .fix = "Rotate to a non-default community or disable SNMP v1/v2c."});
  }
  std::vector<std::string_view> admins;
  // The loop must bind by reference: admins holds views into the names, and a copied user would be
  // gone before the title is built.
  for (const auto& user : bmc.users) {
    if (user.priv == "ADMINISTRATOR") admins.push_back(user.name);
  }
  if (admins.size() >= 2) {
    findings.push_back(
        {.severity = "warn",
         .title = fmt::format("{} ADMINISTRATOR accounts ({})", admins.size(), join(admins, ", ")),
         .detail = "Multiple accounts hold full BMC admin out-of-band. A fleet should inventory "
                   "and reconcile these against an owner.",
         .fix = "Confirm each admin is expected; otherwise disable or downgrade."});
  }
  if (bmc.auth_type == "MD5") {
    findings.push_back(
        {.severity = "info",
         .title = "Auth type is MD5",
         .detail = "Acceptable but dated. Prefer the AES-backed cipher suites for new sessions."});
  }
  if (equals_ignoring_ascii_case(bmc.selftest, "passed")) {
    findings.push_back(
        {.severity = "ok",
         .title = "BMC self-test passed",
         .detail = fmt::format("mc selftest reports no faults. SOL encryption is {}.",
                               bmc.sol.encryption ? "forced on" : "off")});
  }
  return findings;
}

}  // namespace corvel::cn_platform
