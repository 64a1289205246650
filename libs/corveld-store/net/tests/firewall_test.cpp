// Firewall targets and rules: the wire forms, the canonical form, how a stored rule's sides read
// with their legacy blocks, and how a tenant's update lands on a stored rule.
#include "corveld-store/net/firewall.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/net/firewall_rules.hpp"

namespace corvel::store {
namespace {

// Exercises firewall targets as values (text, equality, canonical form, JSON) and then the rules
// built from them, ending with updates applied to a stored rule. Short builders turn literals into
// targets, and rendering helpers flatten both sides of a rule, with their blocks, into one string
// that a case table can compare. The rule tests parse the same minimal JSON row and then set the
// fields they care about, so whatever else shows up in a result comes from a default.
Cidr cidr(std::string_view text) {
  return Cidr::parse(text).value();
}
FirewallTarget subnet(std::string_view text) {
  return FirewallTarget::Subnet{cidr(text)};
}
FirewallTarget ip(std::string_view text) {
  return FirewallTarget::Ip{IpAddr::parse(text).value()};
}
// Leaving out the value builds a target with the key alone, which is a different target from one
// whose value is the empty string.
FirewallTarget tag(std::string key, std::optional<std::string> value = std::nullopt) {
  return FirewallTarget::Tag{std::move(key), std::move(value)};
}

// Order is kept, so comparisons made through this text also check list order. An empty list gives
// an empty string, which shows up as a bare gap in the expected sides.
std::string texts(std::span<const FirewallTarget> targets) {
  std::vector<std::string> out;
  for (const auto& target : targets) out.push_back(target.to_string());
  return fmt::format("{}", fmt::join(out, ", "));
}

std::string block(const std::optional<Cidr>& cidr) {
  return cidr ? cidr->to_string() : "-";
}

/// "sources [source_cidr] -> destinations [destination_cidr]"
std::string sides_of(const FirewallRule& rule) {
  return fmt::format("{} [{}] -> {} [{}]", texts(rule.sources), block(rule.source_cidr),
                     texts(rule.destinations), block(rule.destination_cidr));
}

const Uuid INSTANCE = Uuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad2").value();

// Host bits are those past the prefix length. A /120 leaves the last 8 of 128 bits, so ::1234
// loses 0x34 and becomes ::1200. A /32 has none to clear, and a /0 clears the whole address.
TEST(FirewallTarget, CanonicalFormClearsOnlyASubnetsHostBits) {
  const struct {
    FirewallTarget given;
    std::string_view canonical;
  } cases[] = {
      {subnet("10.1.2.3/8"), "subnet 10.0.0.0/8"},
      {subnet("192.0.2.5/32"), "subnet 192.0.2.5/32"},
      {subnet("10.9.8.7/0"), "subnet 0.0.0.0/0"},
      {subnet("2001:db8::1/64"), "subnet 2001:db8::/64"},
      {subnet("2001:db8::1234/120"), "subnet 2001:db8::1200/120"},
      {ip("192.0.2.5"), "ip 192.0.2.5"},
      {tag("Role", "WWW"), "tag Role=WWW"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.given.canonical().to_string(), c.canonical);
}

TEST(FirewallTarget, TextAndEqualityKeepEveryDistinction) {
  EXPECT_EQ(FirewallTarget{FirewallTarget::Any{}}.to_string(), "any");
  EXPECT_EQ(FirewallTarget{FirewallTarget::AllInstances{}}.to_string(), "all instances");
  EXPECT_EQ(FirewallTarget{FirewallTarget::Instance{INSTANCE}}.to_string(),
            "instance 7d444840-9dc0-11d1-b245-5ffdce74fad2");
  EXPECT_EQ(ip("2001:db8:0:0::7").to_string(), "ip 2001:db8::7");
  EXPECT_EQ(tag("role").to_string(), "tag role");
  EXPECT_EQ(tag("role", "").to_string(), "tag role=");
  EXPECT_EQ(subnet("10.0.0.5/24").to_string(), "subnet 10.0.0.5/24");

  // Near misses that must stay distinct: no value against an empty one, key case, uncleared host
  // bits, an IPv4 address against its IPv6-mapped form, and a single address against the /32
  // covering it.
  const std::pair<FirewallTarget, FirewallTarget> different[] = {
      {tag("role"), tag("role", "")},
      {tag("role"), tag("Role")},
      {subnet("10.0.0.5/24"), subnet("10.0.0.0/24")},
      {ip("192.0.2.7"), ip("::ffff:192.0.2.7")},
      {ip("10.0.0.0"), subnet("10.0.0.0/32")},
  };
  for (const auto& [a, b] : different) {
    EXPECT_FALSE(contains_target(std::array{a}, b)) << a.to_string() << " vs " << b.to_string();
  }
  EXPECT_EQ(subnet("10.0.0.5/24").canonical(), subnet("10.0.0.0/24").canonical());

  const std::vector<FirewallTarget> with_any{tag("role"), FirewallTarget::Any{}, ip("10.0.0.1")};
  EXPECT_TRUE(contains_target(with_any, FirewallTarget::Any{}));
  // An empty list does not contain Any, even though an empty remote side of a rule is read as
  // "any". That reading belongs to the rule, not to this lookup.
  EXPECT_FALSE(contains_target({}, FirewallTarget::Any{}));
}

TEST(FirewallTarget, WireFormIsTaggedByKindAndATagAlwaysWritesItsValue) {
  EXPECT_EQ(record::to_json(tag("role")), R"({"kind":"tag","key":"role","value":null})");
  EXPECT_EQ(record::to_json(subnet("10.0.0.0/8")), R"({"kind":"subnet","cidr":"10.0.0.0/8"})");
  EXPECT_EQ(record::to_json(FirewallTarget{FirewallTarget::Any{}}), R"({"kind":"any"})");
  // A tag read without its value member equals one written with null, so both spellings give a
  // key-only tag.
  EXPECT_EQ(record::from_json<FirewallTarget>(R"({"kind":"tag","key":"role"})").value(),
            tag("role"));
  // Reading is strict: an unlisted kind, a kind without its address, an ICMP filter given as an
  // array or lacking its code, and a port above 65535 are all refused.
  EXPECT_FALSE(record::from_json<FirewallTarget>(R"({"kind":"security_group"})"));
  EXPECT_FALSE(record::from_json<FirewallTarget>(R"({"kind":"ip"})"));
  EXPECT_FALSE(record::from_json<FirewallIcmpFilter>("[3, 4]"));
  EXPECT_FALSE(record::from_json<FirewallIcmpFilter>(R"({"type":3})"));
  EXPECT_FALSE(record::from_json<FirewallPortRange>(R"({"low":1,"high":65536})"));
}

// Holds no enabled flag, target lists, blocks, ports, ICMP filter or provenance, so the values
// read for those are defaults.
constexpr std::string_view BARE_RULE =
    R"({"id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","tenant_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",
        "project_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","vpc_id":"7d444840-9dc0-11d1-b245-5ffdce74fad2",
        "name":"web","description":"","priority":100,"direction":"inbound","action":"allow",
        "protocol":"tcp","created_at":"2026-01-02T03:04:05Z"})";

// Parses anew on each call, so a test may change its rule without affecting another.
FirewallRule bare_rule() {
  return record::from_json<FirewallRule>(BARE_RULE).value();
}

TEST(FirewallRule, AnOlderRowReadsWithTheDefaultsOfItsTime) {
  auto rule = record::from_json<FirewallRule>(BARE_RULE);
  ASSERT_TRUE(rule) << rule.error().message();
  EXPECT_TRUE(rule->enabled);
  // Both lists are empty and both blocks absent. The defaults stay unexpanded in the fields; "any"
  // and "all instances" appear when the sides are asked for.
  EXPECT_EQ(sides_of(*rule), " [-] ->  [-]");
  EXPECT_FALSE(rule->source_ports || rule->destination_ports || rule->icmp_type_code);
  EXPECT_EQ(rule->provenance, InstanceProvenance::Tenant);
  // Writing spells the defaults out, and reading that longer document back must still give an
  // equal rule.
  EXPECT_EQ(record::from_json<FirewallRule>(record::to_json(*rule)).value(), *rule);
}

// Direction decides which list is the attach side: destinations for inbound, sources for outbound.
// An empty attach side reads as all instances and an empty remote side as any, unless a block is
// stored for it.
TEST(FirewallRule, SidesReadWithTheirLegacyBlocks) {
  struct Sides {
    std::string_view attach, remote, sources, destinations;
  };
  const struct {
    FirewallDirection direction;
    std::vector<FirewallTarget> sources;
    std::optional<std::string_view> source_cidr;
    Sides expected;
  } cases[] = {
      {FirewallDirection::Inbound,
       {},
       std::nullopt,
       {"all instances", "any", "any", "all instances"}},
      {FirewallDirection::Inbound,
       {},
       "198.51.100.0/24",
       {"all instances", "subnet 198.51.100.0/24", "subnet 198.51.100.0/24", "all instances"}},
      // A stored block comes back as stored, host bits and all.
      {FirewallDirection::Inbound,
       {},
       "10.1.2.3/8",
       {"all instances", "subnet 10.1.2.3/8", "subnet 10.1.2.3/8", "all instances"}},
      // On the attach side a lone all-instances stands for the block; on the remote side not.
      {FirewallDirection::Outbound,
       {FirewallTarget::AllInstances{}},
       "10.0.0.0/16",
       {"subnet 10.0.0.0/16", "any", "subnet 10.0.0.0/16", "any"}},
      {FirewallDirection::Inbound,
       {FirewallTarget::AllInstances{}},
       "10.0.0.0/16",
       {"all instances", "all instances", "all instances", "all instances"}},
  };
  for (const auto& c : cases) {
    auto rule = bare_rule();
    rule.direction = c.direction;
    rule.sources = c.sources;
    // Assigned straight to the field instead of through an update, so the list stays as given and
    // the block keeps its host bits. That reproduces a row holding a block without a matching
    // list.
    if (c.source_cidr) rule.source_cidr = cidr(*c.source_cidr);
    SCOPED_TRACE(sides_of(rule));
    EXPECT_EQ(texts(rule.attach_side()), c.expected.attach);
    EXPECT_EQ(texts(rule.remote_side()), c.expected.remote);
    EXPECT_EQ(texts(rule.effective_sources()), c.expected.sources);
    EXPECT_EQ(texts(rule.effective_destinations()), c.expected.destinations);
  }
}

TEST(FirewallRuleUpdate, LandsOnTheStoredRuleSideBySide) {
  auto stored = bare_rule();
  // A tag has no block form, so the stored side shows a dash, and the tag's presence in a result
  // tells a kept list from a replaced one.
  stored.sources = {tag("role", "db")};
  stored.source_ports = FirewallPortRange{1000, 2000};
  stored.destination_ports = FirewallPortRange{443, 443};
  // Left without its closing brace on purpose: the formats below append the quoted address and
  // then close the object.
  const auto ip_target = R"({"kind":"ip","address":)";
  const struct {
    std::string_view update;
    std::string_view sides;
  } cases[] = {
      {"{}", "tag role=db [-] ->  [-]"},
      {R"({"sources":[]})", " [-] ->  [-]"},
      {R"({"sources":[{"kind":"subnet","cidr":"10.1.2.3/8"}]})",
       "subnet 10.1.2.3/8 [10.1.2.3/8] ->  [-]"},
      {R"({"source_cidr":"10.1.2.3/8"})", "subnet 10.0.0.0/8 [10.0.0.0/8] ->  [-]"},
      {R"({"source_cidr":null})", " [-] ->  [-]"},
      {R"({"destination_cidr":"2001:db8::1/64"})",
       "tag role=db [-] -> subnet 2001:db8::/64 [2001:db8::/64]"},
  };
  for (const auto& c : cases) {
    auto update = record::from_json<FirewallRuleUpdate>(c.update);
    ASSERT_TRUE(update) << c.update;
    EXPECT_EQ(sides_of(update->apply_to(stored)), c.sides) << c.update;
  }
  // Compares the whole rule, so ports and other fields that the side text omits are covered too.
  EXPECT_EQ(record::from_json<FirewallRuleUpdate>("{}")->apply_to(stored), stored);

  // A new list decides the block, whatever the update says of it.
  const struct {
    // Owns its text because the entries come from fmt::format, whose temporaries a string_view
    // would outlive.
    std::string update;
    std::string_view sides;
  } with_lists[] = {
      {fmt::format(R"({{"sources":[{}"192.0.2.7"}}],"source_cidr":"10.0.0.0/8"}})", ip_target),
       "ip 192.0.2.7 [192.0.2.7/32] ->  [-]"},
      {fmt::format(R"({{"sources":[{}"2001:db8::7"}}]}})", ip_target),
       "ip 2001:db8::7 [2001:db8::7/128] ->  [-]"},
      {fmt::format(R"({{"sources":[{}"192.0.2.7"}},{{"kind":"any"}}],"source_cidr":"10.0.0.0/8"}})",
                   ip_target),
       "ip 192.0.2.7, any [-] ->  [-]"},
  };
  for (const auto& c : with_lists) {
    EXPECT_EQ(sides_of(record::from_json<FirewallRuleUpdate>(c.update)->apply_to(stored)), c.sides)
        << c.update;
  }

  // Null means different things by field: the name cannot be cleared, so null keeps "web", while
  // null source ports are removed. Destination ports are not mentioned and therefore survive.
  auto cleared = record::from_json<FirewallRuleUpdate>(
                     R"({"name":null,"source_ports":null,"icmp_type_code":{"type":8,"code":0}})")
                     ->apply_to(stored);
  EXPECT_EQ(cleared.name, "web");
  EXPECT_FALSE(cleared.source_ports);
  EXPECT_EQ(cleared.destination_ports, stored.destination_ports);
  EXPECT_EQ(cleared.icmp_type_code, (FirewallIcmpFilter{8, 0}));

  // A cleared source block leaves an inbound rule open to any source.
  auto open = record::from_json<FirewallRuleUpdate>(R"({"source_cidr":null})")->apply_to(stored);
  EXPECT_EQ(texts(open.effective_sources()), "any");
}

// Addresses and subnets count as networks, an address widening to its /32, while tags and
// instances are passed over. The instance walk picks up the instance target and nothing else here.
TEST(FirewallSides, NetworksAndInstancesWalkSourcesThenDestinations) {
  const FirewallSides sides{
      .sources = {ip("192.0.2.7"), tag("role")},
      .destinations = {subnet("10.0.0.0/8"), FirewallTarget::Instance{INSTANCE}}};
  std::vector<std::string> networks;
  for (const auto& network : sides.networks()) networks.push_back(network.to_string());
  EXPECT_EQ(networks, (std::vector<std::string>{"192.0.2.7/32", "10.0.0.0/8"}));
  std::vector<Uuid> instances;
  for (const auto& instance : sides.instance_ids()) instances.push_back(instance);
  EXPECT_EQ(instances, std::vector<Uuid>{INSTANCE});
}

}  // namespace
}  // namespace corvel::store
