/*
 * Writes the node's boot configuration as unquoted shell assignments. Because nothing is quoted,
 * usbkey_config first runs check_values over the caller's text and returns the first refusal
 * before composing a line. It then writes the admin link, the NIC tags, the addressing, the
 * resolvers, the time servers and the hostname, defining an aggregation ahead of the line that
 * refers to it by name.
 */
#include "corvel-setupd/service/storage/node_config.hpp"

#include "corvel-base/address.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-settings/settings.hpp"

namespace corvel::setupd::system_pool {
namespace {

using admin_nic::Aggregation;
using admin_nic::Mac;
using admin_nic::NicLink;

Result<> check_link(const NicLink& link) {
  if (const auto* mac = std::get_if<Mac>(&link)) return plain("a NIC's MAC address", mac->mac);
  const auto& aggregation = std::get<Aggregation>(link);
  TRY(plain("an aggregation's name", aggregation.name));
  TRY(plain("an aggregation's LACP mode", aggregation.lacp));
  for (const auto& member : aggregation.member_macs) TRY(plain("an aggregation member", member));
  return {};
}

Result<> check_values(const NodeConfigInputs& inputs) {
  TRY(check_link(inputs.admin));
  for (const auto& tag : inputs.tags) TRY(check_link(tag.nic));
  for (const auto& tag : inputs.tags) TRY(plain("a NIC tag", tag.tag));
  for (const auto& resolver : inputs.resolvers) TRY(plain("a DNS resolver", resolver));
  for (const auto& server : inputs.time_servers) TRY(plain("a time server", server));
  TRY(plain("the hostname", inputs.hostname));
  // The address itself is not checked here: usbkey_config writes it from its parsed form and not
  // from the caller's text.
  if (inputs.address && inputs.address->gateway)
    TRY(plain("the gateway", *inputs.address->gateway));
  return {};
}

void aggregation_lines(std::string& out, const Aggregation& aggregation) {
  // Each member has passed `plain`, which refuses commas, so a comma here can only separate
  // members. An aggregation aggr0 gives the keys aggr0_aggr and aggr0_lacp_mode.
  out += fmt::format("{}_aggr={}\n", aggregation.name, join(aggregation.member_macs, ","));
  out += fmt::format("{}_lacp_mode={}\n", aggregation.name, aggregation.lacp);
}

std::string link_name(const NicLink& link) {
  if (const auto* mac = std::get_if<Mac>(&link)) return mac->mac;
  return std::get<Aggregation>(link).name;
}

uint32_t mask_of(uint8_t prefix_len) {
  // Shifting a 32-bit value by 32 is undefined, and a prefix above 32 would make the shift count
  // wrap, so both cases yield 0. A prefix of 24 shifts by 8 and gives 255.255.255.0.
  if (prefix_len == 0 || prefix_len > 32) return 0;
  return ~uint32_t{0} << (32 - prefix_len);
}

}  // namespace

Result<> plain(std::string_view what, std::string_view value) {
  const auto allowed = [](char c) {
    return is_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_';
  };
  if (!value.empty() && all_bytes(value, +allowed)) return {};
  return fail("{} is {}, which cannot go in the node configuration", what, quote(value));
}

Result<std::string> usbkey_config(const NodeConfigInputs& inputs) {
  TRY(check_values(inputs));
  std::string out = "#\n# This file was auto-generated and must be source-able by bash.\n#\n\n";

  const auto* admin_aggregation = std::get_if<Aggregation>(&inputs.admin);
  if (admin_aggregation) aggregation_lines(out, *admin_aggregation);
  out += fmt::format("admin_nic={}\n", link_name(inputs.admin));

  for (const auto& tag : inputs.tags) {
    const auto* aggregation = std::get_if<Aggregation>(&tag.nic);
    // The admin aggregation was defined above, so a tag on it only names it. The comparison covers
    // the whole aggregation, not just its name.
    if (aggregation && !(admin_aggregation && *aggregation == *admin_aggregation))
      aggregation_lines(out, *aggregation);
    out += fmt::format("{}_nic={}\n", tag.tag, link_name(tag.nic));
    if (tag.mtu) out += fmt::format("{}_mtu={}\n", tag.tag, *tag.mtu);
  }

  // Ends up as compute_node_ntp_hosts: the node's own admin address when that is fixed, otherwise
  // the word dhcp, as for admin_ip.
  std::string ntp_peer = "dhcp";
  if (const auto* address = inputs.address) {
    const Ipv4Addr ip = Ipv4Addr::parse(address->ip).value_or(Ipv4Addr{});
    const uint32_t mask = mask_of(address->prefix_len);
    ntp_peer = ip.to_string();
    out += fmt::format("admin_ip={}\n", ntp_peer);
    out += fmt::format("admin_netmask={}\n", Ipv4Addr{mask}.to_string());
    out += fmt::format("admin_network={}\n", Ipv4Addr{ip.bits & mask}.to_string());
    out += fmt::format("headnode_default_gateway={}\n", address->gateway.value_or("none"));
  } else {
    out += "admin_ip=dhcp\nheadnode_default_gateway=none\n";
  }

  // `plain` refuses an empty resolver, so there is a value on both sides of the comma.
  out += fmt::format("\ndns_resolvers={},{}\ndns_domain=local\n", inputs.resolvers[0],
                     inputs.resolvers[1]);
  const std::string ntp_hosts = inputs.time_servers.empty() ? std::string(settings::SETUPD_NTP_HOST)
                                                            : join(inputs.time_servers, ",");
  out += fmt::format("\nntp_hosts={}\ncompute_node_ntp_hosts={}\n", ntp_hosts, ntp_peer);
  out += fmt::format("\nhostname={}\n", inputs.hostname);
  out += "\nsmt_enabled=true\n\n";
  return out;
}

}  // namespace corvel::setupd::system_pool
