// Where the object store's zones go on the control network when the operator asked for a number
// of them rather than their addresses, and which replication factor they get. A zone that already
// exists keeps the address it has, so a re-run places existing zones where they are. Only reads
// the host.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

/// An IPv4 network as derived from one of its addresses, which it prints with: "10.0.0.5/24".
struct ControlNetwork {
  Ipv4Addr seed;
  uint8_t prefix = 0;

  uint32_t mask() const;
  Ipv4Addr network() const { return {seed.bits & mask()}; }
  Ipv4Addr broadcast() const { return {seed.bits | ~mask()}; }
  bool contains(Ipv4Addr address) const { return (address.bits & mask()) == network().bits; }
  std::string to_string() const;
};

/// The prefix length of a mask whose one-bits are contiguous from the top.
Result<uint8_t> prefix_of(Ipv4Addr mask);

/// Completes `plan.dorvad_ips` and `plan.replication` for a requested node count; refuses
/// requests that contradict each other. Writes the plan only when it succeeds.
Result<> finalize_dorvad_placement(Plan& plan, std::optional<uint64_t> nodes,
                                   std::optional<uint64_t> replication, bool with_dorvad,
                                   const SetupHost& host);

/// The zone's NIC on the poc etherstub, as `quarn get` describes it.
Result<std::optional<record::Value>> zone_corvel0_nic(const SetupHost& host, const Uuid& zone);

/// Adds every address of `text` (comma-separated, each cut at "/") that lies in `network`.
void add_ip(std::set<Ipv4Addr>& used, const ControlNetwork& network, std::string_view text);

/// The factor for `nodes` nodes: the rule that refuses RF >= 2 below 3 nodes.
Result<uint64_t> replication_for(std::optional<uint64_t> requested, uint64_t nodes);

}  // namespace corveladm::setup
