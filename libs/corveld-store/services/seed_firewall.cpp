/*
 * Builds seeded firewall rules as plain records and returns them; storing them is left to the
 * caller. Both public builders start from `seeded`, which fixes the fields the rules share, and
 * then a helper per kind narrows sources, destinations, protocol and ports. Each builder takes two
 * ids, slot 0 for IPv4 and slot 1 for IPv6, and skips a family that is missing. The result
 * therefore holds zero to two rules, and a rule's position does not tell its family.
 */
#include "corveld-store/services/seed_firewall.hpp"

#include "corvel-base/format.hpp"

namespace corvel::store {

namespace {

constexpr uint16_t SEEDED_PRIORITY = 100;
constexpr uint16_t SSH_PORT = 22;

// The result is not usable by itself: it allows any protocol inbound and names no sources or
// destinations. Callers must fill in both, and tighten the protocol where needed.
FirewallRule seeded(const Vpc& vpc, const Uuid& id, std::string name, std::string description,
                    Time now) {
  return {.id = id,
          .tenant_id = vpc.tenant_id,
          .project_id = vpc.project_id,
          .vpc_id = vpc.id,
          .name = std::move(name),
          .description = std::move(description),
          .priority = SEEDED_PRIORITY,
          .direction = FirewallDirection::Inbound,
          .action = FirewallAction::Allow,
          .protocol = FirewallProtocol::Any,
          .enabled = true,
          .created_at = now};
}

FirewallRule intra_vpc(const Vpc& vpc, const Uuid& id, const Cidr& block, std::string name,
                       std::string description, Time now) {
  auto rule = seeded(vpc, id, std::move(name), std::move(description), now);
  rule.sources = {FirewallTarget::Subnet{block}};
  rule.destinations = {FirewallTarget::AllInstances{}};
  // Repeats the block already held in `sources`, so change the two together.
  rule.source_cidr = block;
  return rule;
}

FirewallRule platform_access(const Vpc& vpc, const Subnet& subnet, const Uuid& id, IpAddr relay,
                             const std::optional<Cidr>& block, std::string name, Time now) {
  auto rule = seeded(vpc, id, std::move(name),
                     fmt::format("Corvel SSH broker: allow SSH to instances in subnet {} from {}. "
                                 "Delete this rule to stop the platform reaching in.",
                                 subnet.name, relay.to_string()),
                     now);
  // A prefix as long as the address matches the relay alone: /32 for IPv4, /128 for IPv6. Both fit
  // in the `uint8_t`.
  const Cidr source{relay, static_cast<uint8_t>(relay.width())};
  rule.protocol = FirewallProtocol::Tcp;
  rule.sources = {FirewallTarget::Subnet{source}};
  rule.source_cidr = source;
  // Without a block the rule widens to all instances, and `destination_cidr` keeps its default.
  if (block) {
    rule.destinations = {FirewallTarget::Subnet{*block}};
    rule.destination_cidr = block;
  } else {
    rule.destinations = {FirewallTarget::AllInstances{}};
  }
  // Equal ends make a range of one port, 22.
  rule.destination_ports = FirewallPortRange{.low = SSH_PORT, .high = SSH_PORT};
  rule.provenance = InstanceProvenance::PlatformSshRelay;
  return rule;
}

}  // namespace

std::vector<FirewallRule> intra_vpc_rules(const Vpc& vpc, const std::array<Uuid, 2>& ids,
                                          Time now) {
  std::vector<FirewallRule> rules;
  if (const auto& block = vpc.ipv4_block) {
    rules.push_back(intra_vpc(vpc, ids[0], *block, "default-allow-intra-vpc",
                              fmt::format("Allow traffic between instances in this VPC ({}), "
                                          "across all of its subnets. Delete this rule to stop "
                                          "instances reaching each other.",
                                          block->to_string()),
                              now));
  }
  if (const auto& block = vpc.ipv6_block) {
    // Takes `ids[1]` even when it is the only rule. The name must differ from the IPv4 one, since
    // the store keeps one seeded rule per name and VPC and would drop the second.
    rules.push_back(intra_vpc(vpc, ids[1], *block, "default-allow-intra-vpc-v6",
                              fmt::format("Allow IPv6 traffic between instances in this VPC ({}). "
                                          "Delete this rule to stop instances reaching each other.",
                                          block->to_string()),
                              now));
  }
  return rules;
}

std::vector<FirewallRule> platform_access_rules(const Vpc& vpc, const Subnet& subnet,
                                                std::optional<Ipv4Addr> relay_ipv4,
                                                std::optional<Ipv6Addr> relay_ipv6,
                                                const std::array<Uuid, 2>& ids, Time now) {
  std::vector<FirewallRule> rules;
  // The relay's addresses decide which rules exist, not the subnet's blocks: an IPv4-only relay
  // gives one rule even for a subnet that also has an IPv6 block.
  if (relay_ipv4) {
    rules.push_back(platform_access(vpc, subnet, ids[0], *relay_ipv4, subnet.ipv4_block,
                                    platform_access_rule_name(subnet.id), now));
  }
  if (relay_ipv6) {
    rules.push_back(platform_access(vpc, subnet, ids[1], *relay_ipv6, subnet.ipv6_block,
                                    platform_access_rule_name_v6(subnet.id), now));
  }
  return rules;
}

// Built from the subnet's id, so two subnets of one VPC get different names and renaming a subnet
// does not change its rule's name.
std::string platform_access_rule_name(const Uuid& subnet_id) {
  return fmt::format("platform-access-{}", subnet_id.to_string());
}

std::string platform_access_rule_name_v6(const Uuid& subnet_id) {
  return fmt::format("platform-access-{}-v6", subnet_id.to_string());
}

}  // namespace corvel::store
