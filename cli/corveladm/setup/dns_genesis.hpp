// What genesis needs of the plan's DNS block: the edge server's addresses and its uplink to the
// external network. One value, owned by the setup run and lent to its steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-config-core/plan/dns.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corveladm/names.hpp"
#include "dns-wire/message.hpp"

namespace corveladm::setup {

struct DnsGenesis {
  /// The plan's DNS section, whole.
  corvel::config::DnsPlan dns;
  std::string admin_address;
  std::string external_network;
  /// Dotted, from the prefix length of the external network.
  std::string external_netmask;
  /// The founder's link to the external network: the aggregation's name, or the NIC's MAC.
  std::string external_uplink;
  std::optional<std::string> external_gateway;
  std::optional<uint32_t> external_mtu;
  std::optional<uint16_t> external_vlan;

  /// Nothing when the plan has no DNS section; fails on the first thing the edge server lacks.
  static Result<std::optional<DnsGenesis>> from_plan(const corvel::config::Plan& plan);
};

/// A name of the plan as the DNS steps ask for it: fully qualified, with or without a final dot.
Result<corvel::dns_wire::Name> fqdn(std::string_view text);

}  // namespace corveladm::setup
