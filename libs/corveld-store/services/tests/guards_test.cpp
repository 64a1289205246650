// The lifecycle guard, the package class conflict and the seeded firewall rules.
#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/services/migration_guard.hpp"
#include "corveld-store/services/package_rewrite.hpp"
#include "corveld-store/services/seed_firewall.hpp"

namespace corvel::store {
namespace {

// Equals 2027-01-15T08:00:00Z, the created_at text expected in the firewall rule JSON below.
const Time T0 = Time::from_unix(1'800'000'000);

Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
Cidr cidr(std::string_view text) {
  return Cidr::parse(text).take();
}

TEST(LifecycleGuard, BlocksOnlyMigrationsInFlight) {
  const Uuid instance = id(1), cn = id(2), other_cn = id(3);
  // The record's own instance is id(77), not the id(1) handed to the guard. The refusal text is
  // built from the argument, so a guard that quoted the record instead would fail.
  const MigrationRecord migration{.id = id(9),
                                  .instance_id = id(77),
                                  .target_cn = cn,
                                  .state = MigrationState::Sync,
                                  .created_at = T0};
  const auto refusal = fmt::format("instance {} has migration {} in progress", instance.to_string(),
                                   migration.id.to_string());
  const auto in = [&](MigrationState state) {
    auto m = migration;
    m.state = state;
    return m;
  };
  // A migration with no target yet, used to show that an exemption needs a target to match.
  const auto untargeted = [&] {
    auto m = migration;
    m.target_cn.reset();
    return m;
  }();
  const LifecycleGuard on{};
  const LifecycleGuard exempt{.exempt_cn = cn};
  // Columns are guard, calling node, migration and whether it blocks. Unknown blocks like a
  // running migration, while Rollback and Successful do not. The cutoff is strict: a migration
  // created exactly at T0 still blocks with cutoff T0, and stops blocking when the cutoff is one
  // nanosecond later. The exemption applies when the caller is the exempt node and also the
  // migration's target; no caller, another caller or no target all leave it blocked.
  const std::tuple<LifecycleGuard, std::optional<Uuid>, MigrationRecord, bool> cases[] = {
      {LifecycleGuard{.enforced = false}, std::nullopt, migration, false},
      {on, std::nullopt, migration, true},
      {on, std::nullopt, in(MigrationState::Running), true},
      {on, std::nullopt, in(MigrationState::Unknown), true},
      {on, std::nullopt, in(MigrationState::Rollback), false},
      {on, std::nullopt, in(MigrationState::Successful), false},
      {LifecycleGuard{.migration_cutoff = T0}, std::nullopt, migration, true},
      {LifecycleGuard{.migration_cutoff = T0 + std::chrono::nanoseconds(1)}, std::nullopt,
       migration, false},
      {exempt, cn, migration, false},
      {exempt, std::nullopt, migration, true},
      {exempt, other_cn, migration, true},
      {exempt, cn, untargeted, true},
  };
  for (const auto& [guard, caller, record, blocks] : cases) {
    // One fixed text serves each blocking row, so the reason given does not vary with the
    // migration's state.
    const auto got = guard.migration_refusal(instance, caller, record);
    EXPECT_EQ(got, blocks ? std::optional(refusal) : std::nullopt) << record::to_json(record);
  }
}

TEST(PackageRewrite, NamesThePackageEscaped) {
  // Quotes and the newline in the package name come out escaped, which keeps the message on one
  // line and the end of the name visible.
  EXPECT_EQ(unknown_class_conflict("big \"one\"\n", 7).to_string(),
            "conflict: package \"big \\\"one\\\"\\n\" v7 was written by a newer control plane; "
            "supersede, retire, or reinstate it from that version");
}

TEST(SeedFirewall, IntraVpcRulesFollowTheBlocks) {
  const Vpc vpc{.id = id(1),
                .tenant_id = id(2),
                .project_id = id(3),
                .ipv4_block = cidr("10.0.0.0/16"),
                .created_at = T0};
  // The id pair is one for IPv4 and one for IPv6, in that order. This network has just an IPv4
  // block, so one rule is made and it takes id(10).
  const auto rules = intra_vpc_rules(vpc, {id(10), id(11)}, T0);
  ASSERT_EQ(rules.size(), 1u);
  // Pins the full record, including the block appearing three times: in the description, in
  // sources and in source_cidr.
  EXPECT_EQ(record::to_json(rules[0]),
            R"({"id":"00000000-0000-4000-8000-000000000010","tenant_id":)"
            R"("00000000-0000-4000-8000-000000000002","project_id":)"
            R"("00000000-0000-4000-8000-000000000003","vpc_id":)"
            R"("00000000-0000-4000-8000-000000000001","name":"default-allow-intra-vpc",)"
            R"("description":"Allow traffic between instances in this VPC (10.0.0.0/16), across )"
            R"(all of its subnets. Delete this rule to stop instances reaching each other.",)"
            R"("priority":100,"direction":"inbound","action":"allow","protocol":"any",)"
            R"("enabled":true,"sources":[{"kind":"subnet","cidr":"10.0.0.0/16"}],)"
            R"("destinations":[{"kind":"all_instances"}],"source_cidr":"10.0.0.0/16",)"
            R"("destination_cidr":null,"source_ports":null,"destination_ports":null,)"
            R"("icmp_type_code":null,)"
            R"("created_at":"2027-01-15T08:00:00Z","provenance":"tenant"})");

  auto v6_only = vpc;
  v6_only.ipv4_block.reset();
  v6_only.ipv6_block = cidr("fd00::/48");
  // The single IPv6 rule takes id(11), the second of the pair, even though no IPv4 rule uses the
  // first.
  const auto v6 = intra_vpc_rules(v6_only, {id(10), id(11)}, T0);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].name, "default-allow-intra-vpc-v6");
  EXPECT_EQ(v6[0].id, id(11));
  EXPECT_EQ(v6[0].description,
            "Allow IPv6 traffic between instances in this VPC (fd00::/48). Delete this rule to "
            "stop instances reaching each other.");
  // With neither block there is no range to allow, so the result is empty and not an error.
  v6_only.ipv6_block.reset();
  EXPECT_TRUE(intra_vpc_rules(v6_only, {id(10), id(11)}, T0).empty());
}

TEST(SeedFirewall, PlatformAccessReachesTheSubnetOverSsh) {
  const Vpc vpc{.id = id(1), .tenant_id = id(2), .project_id = id(3)};
  const Subnet subnet{.id = id(5), .name = "web", .ipv4_block = cidr("10.0.1.0/24")};
  const auto relay4 = Ipv4Addr::parse("10.0.1.4").take();
  const auto relay6 = Ipv6Addr::parse("fd00::4").take();
  // Rules follow the relay addresses: with neither address given, none are made even though the
  // subnet has a block.
  EXPECT_TRUE(
      platform_access_rules(vpc, subnet, std::nullopt, std::nullopt, {id(10), id(11)}, T0).empty());
  const auto rules = platform_access_rules(vpc, subnet, relay4, relay6, {id(10), id(11)}, T0);
  ASSERT_EQ(rules.size(), 2u);
  // The tie holds references into rules, so v4 and v6 name the vector's own elements and the
  // vector must outlive them. The size check above has to come first, since indexing a shorter
  // vector would be undefined.
  const auto& [v4, v6] = std::tie(rules[0], rules[1]);
  EXPECT_EQ(v4.name, "platform-access-00000000-0000-4000-8000-000000000005");
  EXPECT_EQ(v4.name, platform_access_rule_name(subnet.id));
  EXPECT_EQ(v6.name, platform_access_rule_name_v6(subnet.id));
  EXPECT_EQ(v4.description,
            "Corvel SSH broker: allow SSH to instances in subnet web from 10.0.1.4. Delete this "
            "rule to stop the platform reaching in.");
  EXPECT_EQ(v6.description,
            "Corvel SSH broker: allow SSH to instances in subnet web from fd00::4. Delete this "
            "rule to stop the platform reaching in.");
  // A relay address becomes a one-host range, /32 for IPv4 and /128 for IPv6, so the rest of the
  // subnet gains nothing from the rule.
  EXPECT_EQ(record::to_json(v4.sources), R"([{"kind":"subnet","cidr":"10.0.1.4/32"}])");
  EXPECT_EQ(record::to_json(v4.destinations), R"([{"kind":"subnet","cidr":"10.0.1.0/24"}])");
  EXPECT_EQ(v4.destination_cidr, cidr("10.0.1.0/24"));
  EXPECT_EQ(record::to_json(v6.sources), R"([{"kind":"subnet","cidr":"fd00::4/128"}])");
  EXPECT_EQ(record::to_json(v6.destinations), R"([{"kind":"all_instances"}])");
  EXPECT_EQ(v6.destination_cidr, std::nullopt);
  for (const auto& rule : rules) {
    EXPECT_EQ(rule.protocol, FirewallProtocol::Tcp);
    EXPECT_EQ(record::to_json(rule.destination_ports), R"({"low":22,"high":22})");
    EXPECT_EQ(rule.provenance, InstanceProvenance::PlatformSshRelay);
    // The single source_cidr has to agree with the first entry of sources, for both address
    // families.
    EXPECT_EQ(rule.source_cidr, rule.sources[0].get_if<FirewallTarget::Subnet>()->cidr);
  }
}

}  // namespace
}  // namespace corvel::store
