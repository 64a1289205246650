/*
 * Turns what a tenant wrote for a firewall rule into the form that is stored, or refuses it with a
 * conflict. Create and update each build on the same checks: priority, then shape, then
 * `resolve_firewall_sides`, which fills empty lists, canonicalises, validates and derives the
 * legacy blocks, in that order. The functions keep no state between calls. Matching a rule against
 * one host and checking its networks against a VPC are separate steps for the caller.
 */
#include "corveld-store/net/firewall_rules.hpp"

#include <algorithm>

#include "corvel-base/format.hpp"
#include "corvel-base/text.hpp"
#include "corveld-store/base/instance_tags.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

namespace {

constexpr std::string_view FROM = "from";
constexpr std::string_view TO = "to";

Result<> check_priority(uint16_t priority) {
  if (priority > MAX_FIREWALL_PRIORITY) {
    return conflict("firewall rule priority {} is above the maximum of {}", priority,
                    MAX_FIREWALL_PRIORITY);
  }
  return {};
}

}  // namespace

Result<> validate_firewall_shape(FirewallProtocol protocol,
                                 const std::optional<FirewallPortRange>& source_ports,
                                 const std::optional<FirewallPortRange>& destination_ports,
                                 const std::optional<FirewallIcmpFilter>& icmp_type_code) {
  // Equal ends pass, so a single port such as 443 is written as 443 to 443.
  if (source_ports && source_ports->low > source_ports->high) {
    return conflict("firewall rule source port range {} > {}", source_ports->low,
                    source_ports->high);
  }
  if (destination_ports && destination_ports->low > destination_ports->high) {
    return conflict("firewall rule destination port range {} > {}", destination_ports->low,
                    destination_ports->high);
  }
  // `Any` is neither ICMP nor a port protocol here, so a rule for any protocol carries no
  // type/code and no ports.
  const bool icmp = protocol == FirewallProtocol::Icmp4 || protocol == FirewallProtocol::Icmp6;
  if (!icmp && icmp_type_code) {
    return conflict("firewall rule sets icmp type/code on a non-ICMP protocol");
  }
  const bool has_ports = protocol == FirewallProtocol::Tcp || protocol == FirewallProtocol::Udp;
  if (!has_ports && (source_ports || destination_ports)) {
    return conflict("firewall rule sets ports on a protocol that has none");
  }
  return {};
}

Result<> validate_firewall_side(std::string_view side, std::span<const FirewallTarget> targets) {
  if (targets.size() > MAX_FIREWALL_SIDE_TARGETS) {
    return conflict("the {} side has {} targets; the maximum is {}", side, targets.size(),
                    MAX_FIREWALL_SIDE_TARGETS);
  }
  // A lone `Any` passes here even on the attach side; `resolve_firewall_sides`, which knows the
  // direction, refuses it there. Two `Any` entries stop here, not at the duplicate check.
  if (targets.size() > 1 && contains_target(targets, FirewallTarget::Any{})) {
    return conflict("the {} side mixes any with other targets; use any on its own or remove it",
                    side);
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    if (const auto* tag = targets[i].get_if<FirewallTarget::Tag>()) {
      // An absent value is checked as an empty one, so the key is still tested; the target itself
      // keeps its value absent.
      TRY(validate_instance_tags({{tag->key, tag->value.value_or("")}}));
    }
    if (contains_target(targets.first(i), targets[i])) {
      return conflict("the {} side lists {} more than once; remove the duplicate", side,
                      targets[i]);
    }
  }
  return {};
}

Result<FirewallSides> resolve_firewall_sides(FirewallDirection direction,
                                             std::vector<FirewallTarget> sources,
                                             std::vector<FirewallTarget> destinations) {
  const bool outbound = direction == FirewallDirection::Outbound;
  const auto resolve = [](std::vector<FirewallTarget>& targets, bool attach_side) {
    // No legacy block is passed, so a caller that has one must fold it into the list first;
    // otherwise an empty list becomes `AllInstances` on the attach side and `Any` on the other.
    if (targets.empty()) targets = effective_targets(targets, std::nullopt, attach_side);
    for (auto& target : targets) target = target.canonical();
  };
  resolve(sources, outbound);
  resolve(destinations, !outbound);

  TRY(validate_firewall_side(FROM, sources));
  TRY(validate_firewall_side(TO, destinations));
  if (contains_target(outbound ? sources : destinations, FirewallTarget::Any{})) {
    return conflict(
        "this rule would not apply to any instance; use all instances, an instance, a tag, or a "
        "subnet on the {} side",
        outbound ? FROM : TO);
  }

  auto source_cidr = sole_block(sources);
  auto destination_cidr = sole_block(destinations);
  return FirewallSides{.sources = std::move(sources),
                       .destinations = std::move(destinations),
                       .source_cidr = source_cidr,
                       .destination_cidr = destination_cidr};
}

Result<FirewallRule> preview_firewall_rule(const Uuid& tenant_id, const Uuid& project_id,
                                           const Uuid& vpc_id, const NewFirewallRule& request,
                                           Time now) {
  if (trim(request.name).empty()) return conflict("firewall rule name is empty");
  TRY(check_priority(request.priority));
  TRY(validate_firewall_shape(request.protocol, request.source_ports, request.destination_ports,
                              request.icmp_type_code));

  const auto given = [](const std::vector<FirewallTarget>& targets,
                        const std::optional<Cidr>& block) {
    // A non-empty list wins and the block beside it is ignored.
    return targets.empty() ? targets_of_block(block) : targets;
  };
  auto sides =
      TRY(resolve_firewall_sides(request.direction, given(request.sources, request.source_cidr),
                                 given(request.destinations, request.destination_cidr)));

  return FirewallRule{.id = Uuid{},
                      .tenant_id = tenant_id,
                      .project_id = project_id,
                      .vpc_id = vpc_id,
                      .name = request.name,
                      .description = request.description.value_or(""),
                      .priority = request.priority,
                      .direction = request.direction,
                      .action = request.action,
                      .protocol = request.protocol,
                      .enabled = request.enabled,
                      .sources = std::move(sides.sources),
                      .destinations = std::move(sides.destinations),
                      .source_cidr = sides.source_cidr,
                      .destination_cidr = sides.destination_cidr,
                      .source_ports = request.source_ports,
                      .destination_ports = request.destination_ports,
                      .icmp_type_code = request.icmp_type_code,
                      .created_at = now,
                      .provenance = InstanceProvenance::Tenant};
}

Result<FirewallRule> validate_updated_firewall_rule(const FirewallRule& stored,
                                                    const FirewallRuleUpdate& update) {
  auto rule = update.apply_to(stored);
  if (update.priority) TRY(check_priority(rule.priority));
  // Checks the merged rule, not the update alone: changing a TCP rule with stored ports to ICMP is
  // refused unless the same update clears the ports.
  TRY(validate_firewall_shape(rule.protocol, rule.source_ports, rule.destination_ports,
                              rule.icmp_type_code));

  // The effective readers bring in legacy blocks that `resolve_firewall_sides` does not see; with
  // raw lists, an older row holding only `source_cidr` would widen to `Any` or all instances. The
  // updated direction counts, so turning an inbound rule with `Any` sources outbound needs new
  // sources too.
  auto sides = TRY(resolve_firewall_sides(rule.direction, rule.effective_sources(),
                                          rule.effective_destinations()));
  rule.sources = std::move(sides.sources);
  rule.destinations = std::move(sides.destinations);
  rule.source_cidr = sides.source_cidr;
  rule.destination_cidr = sides.destination_cidr;
  return rule;
}

bool rule_names_address(const FirewallRule& rule, Ipv4Addr address) {
  return rule_names_host(rule, Cidr{address, 32});
}

bool rule_names_address(const FirewallRule& rule, Ipv6Addr address) {
  return rule_names_host(rule, Cidr{address, 128});
}

bool rule_names_host(const FirewallRule& rule, const Cidr& host) {
  const auto names = [&](const FirewallTarget& target) { return target.network() == host; };
  return rule.source_cidr == host || rule.destination_cidr == host ||
         std::ranges::any_of(rule.sources, names) || std::ranges::any_of(rule.destinations, names);
}

Result<> check_firewall_families(const Vpc& vpc, const FirewallSides& sides) {
  for (const Cidr& network : sides.networks()) {
    // Tests the block of the network's own family: 2001:db8::/64 is refused on a VPC with only an
    // IPv4 block. Sides naming just tags or instances yield no networks and pass.
    if (network.address.is_v6() ? !vpc.ipv6_block : !vpc.ipv4_block) {
      return conflict("firewall rule cidr {} uses an address family not present on vpc {}",
                      network.to_string(), vpc.id.to_string());
    }
  }
  return {};
}

}  // namespace corvel::store
