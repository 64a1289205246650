// The checks a firewall rule must pass before it is stored, and the resolution of what a tenant
// wrote into the rule that is stored: effective, canonical target lists on both sides and the
// legacy blocks that older readers use. Every refusal is a conflict; the first failing check
// decides, and nothing given is changed by a refusal.
#pragma once

#include <array>
#include <optional>
#include <ranges>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/net/firewall.hpp"
#include "corveld-store/net/vpc.hpp"

namespace corvel::store {

/// The resolved sides of a rule: never-empty canonical lists, and the single block each side
/// names when it names exactly one (a lone `Subnet`, or a lone `Ip` as its host block).
struct FirewallSides {
  std::vector<FirewallTarget> sources;
  std::vector<FirewallTarget> destinations;
  std::optional<Cidr> source_cidr;
  std::optional<Cidr> destination_cidr;

  /// Every target, the sources first and each side in order.
  auto targets() const {
    return std::array{&sources, &destinations} |
           std::views::transform([](const auto* side) -> const auto& { return *side; }) |
           std::views::join;
  }

  /// The networks of the `Ip` and `Subnet` targets, sources first and each side in order,
  /// repeats included; a lazy view over these sides.
  auto networks() const {
    return targets() | std::views::transform(&FirewallTarget::network) |
           std::views::filter([](const std::optional<Cidr>& cidr) { return cidr.has_value(); }) |
           std::views::transform([](const std::optional<Cidr>& cidr) { return *cidr; });
  }

  /// The uuids of the `Instance` targets, in the same walk.
  auto instance_ids() const {
    return targets() | std::views::filter([](const FirewallTarget& target) {
             return target.is<FirewallTarget::Instance>();
           }) |
           std::views::transform([](const FirewallTarget& target) {
             return target.get_if<FirewallTarget::Instance>()->instance_id;
           });
  }
};

/// Port ranges in order and not inverted, an ICMP filter only on an ICMP protocol, ports only on
/// TCP and UDP.
Result<> validate_firewall_shape(FirewallProtocol protocol,
                                 const std::optional<FirewallPortRange>& source_ports,
                                 const std::optional<FirewallPortRange>& destination_ports,
                                 const std::optional<FirewallIcmpFilter>& icmp_type_code);

/// One side, named "from" or "to" in the refusals: at most 24 targets, `Any` only on its own,
/// each tag a valid instance tag, and no target twice.
Result<> validate_firewall_side(std::string_view side, std::span<const FirewallTarget> targets);

/// Both sides read as effective (without legacy blocks) and canonical, checked, and refused when
/// the side the rule attaches to is `Any`.
Result<FirewallSides> resolve_firewall_sides(FirewallDirection direction,
                                             std::vector<FirewallTarget> sources,
                                             std::vector<FirewallTarget> destinations);

/// The rule a create request describes, with the nil id, `now` as its creation time and the
/// tenant's provenance; the store gives it its id.
Result<FirewallRule> preview_firewall_rule(const Uuid& tenant_id, const Uuid& project_id,
                                           const Uuid& vpc_id, const NewFirewallRule& request,
                                           Time now);

/// The stored rule with `update` applied and its sides resolved again. The priority bound holds
/// only when the update carries a priority; the name is left to the store.
Result<FirewallRule> validate_updated_firewall_rule(const FirewallRule& stored,
                                                    const FirewallRuleUpdate& update);

/// Each network the sides name, sources first, has a block of its family on the VPC.
Result<> check_firewall_families(const Vpc& vpc, const FirewallSides& sides);

/// Whether the rule names `address` as a single host, in a legacy block or a target of either
/// side; a wider block that contains it does not count.
bool rule_names_address(const FirewallRule& rule, Ipv4Addr address);
bool rule_names_address(const FirewallRule& rule, Ipv6Addr address);
/// The same for a host block (/32 or /128).
bool rule_names_host(const FirewallRule& rule, const Cidr& host);

}  // namespace corvel::store
