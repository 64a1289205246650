/*
 * Holds the rules for setting up the admin network that need no access to the system: they work on
 * strings, NIC facts and findings passed in, and return text, a link name or a refusal. The second
 * namespace serves the console dialogue, cutting up typed servers and choosing the ports to offer.
 */
#include "corvel-setupd/service/network/admin_network.hpp"

#include "corvel-base/address.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/answers/values.hpp"

namespace corvel::setupd::netup {

std::string resolv_conf(const std::vector<std::string>& servers) {
  std::string text;
  for (const auto& server : servers) text += fmt::format("nameserver {}\n", server);
  return text;
}

Result<> check_resolvers(const std::vector<std::string>& servers) {
  // Stops at the first bad server; an empty list passes.
  for (const auto& server : servers) {
    if (!IpAddr::parse(server))
      return fail("the DNS server {} is not an IP address", quote(server));
  }
  return {};
}

Result<std::string> link_named(std::string_view mac, const std::vector<config::NicFact>& nics) {
  const auto wanted = config::normalize_mac(mac);
  if (!wanted) return fail("{} is not a MAC address", quote(mac));
  for (const auto& nic : nics) {
    // Both sides are normalized before comparing. A NIC whose MAC cannot be normalized gives an
    // empty value, which never equals the wanted one.
    if (nic.mac && config::normalize_mac(*nic.mac) == wanted) return nic.name;
  }
  return fail("no NIC on this machine has the MAC address {}", mac);
}

std::optional<std::string> admin_nic_refusal(const std::vector<config::Finding>& findings,
                                             size_t index) {
  const std::string pointer = fmt::format("/nodes/{}/nics/admin", index);
  std::vector<std::string_view> messages;
  for (const auto& finding : findings) {
    // Warnings do not stop the NIC from being used.
    if (finding.severity == config::Severity::Error && finding.path.starts_with(pointer))
      messages.push_back(finding.message);
  }
  if (messages.empty()) return std::nullopt;
  return fmt::format("the admin NIC the answers bind cannot be used: {}", join(messages, "; "));
}

}  // namespace corvel::setupd::netup

namespace corvel::setupd::netask {

std::vector<std::string> resolver_pieces(std::string_view line) {
  std::vector<std::string> pieces;
  for (std::string_view part : split(line, ",")) {
    for (std::string_view piece : split_whitespace(part)) pieces.emplace_back(piece);
  }
  return pieces;
}

std::vector<config::NicFact> console_ports(const std::vector<config::NicFact>& nics) {
  std::vector<config::NicFact> ports;
  for (const auto& nic : nics) {
    if (!nic.aggregated_into) ports.push_back(nic);
  }
  return ports;
}

}  // namespace corvel::setupd::netask
