// The create and update checks of firewall rules, each refusal with its text, and what a create or
// update stores on the two sides.
#include "corveld-store/net/firewall_rules.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {
namespace {

// Drives the create and update checks of firewall rules from short JSON fragments and compares one
// line of text per case. A create fragment is laid over a valid base request, so a case states
// only what it changes, and the outcome shows both sides with their stored CIDRs, or the refusal.
// Updates start from rules built by the same create path, some then altered by hand to resemble
// older stored data. The last tests ask whether a rule names one single host.
const Uuid TENANT = Uuid::parse("11111111-1111-4111-8111-111111111111").value();
const Uuid PROJECT = Uuid::parse("22222222-2222-4222-8222-222222222222").value();
const Uuid VPC = Uuid::parse("33333333-3333-4333-8333-333333333333").value();
const Time NOW = Time::from_unix(1'800'000'000);

// Shows an unset CIDR as "-", so a case can tell a missing CIDR from a derived one.
std::string block(const std::optional<Cidr>& cidr) {
  return cidr ? cidr->to_string() : "-";
}

/// "sources [source_cidr] -> destinations [destination_cidr]", or the refusal's text.
std::string outcome(const Result<FirewallRule>& rule) {
  // A refusal replaces the whole line, so one expected string covers both results.
  if (!rule) return rule.error().message();
  const auto texts = [](const std::vector<FirewallTarget>& targets) {
    std::vector<std::string> out;
    for (const auto& target : targets) out.push_back(target.to_string());
    return fmt::format("{}", fmt::join(out, ", "));
  };
  return fmt::format("{} [{}] -> {} [{}]", texts(rule->sources), block(rule->source_cidr),
                     texts(rule->destinations), block(rule->destination_cidr));
}

/// `fragment`'s members over those of `base`.
std::string merged(std::string_view base, std::string_view fragment) {
  // The merge is shallow: a key in the fragment replaces the base's value whole, and nested
  // objects are not combined.
  auto object = *record::from_json(base).value().as_object();
  for (const auto& [key, value] : *record::from_json(fragment).value().as_object()) {
    object.set(key, value);
  }
  return record::to_json(record::Value(object));
}

std::string many(std::string_view target, int count) {
  std::vector<std::string> targets;
  // The pattern is known only at run time, hence fmt::runtime. Its doubled braces become single
  // ones here, and "{}" takes the index.
  for (int i = 0; i < count; ++i) targets.push_back(fmt::format(fmt::runtime(target), i));
  return fmt::format("[{}]", fmt::join(targets, ","));
}

// Lays the fragment over a valid inbound TCP rule and returns what the store would build from it.
// The fragment has to parse as a request; what is under test is the check that follows.
Result<FirewallRule> create(std::string_view fragment) {
  constexpr std::string_view base =
      R"({"name":"web","priority":100,"direction":"inbound","action":"allow","protocol":"tcp"})";
  auto request = record::from_json<NewFirewallRule>(merged(base, fragment));
  EXPECT_TRUE(request) << fragment;
  return preview_firewall_rule(TENANT, PROJECT, VPC, *request, NOW);
}

TEST(PreviewFirewallRule, CreateEdgeCases) {
  // The outcome when no side is given: an inbound rule runs from any to all instances, and an
  // outbound one the other way round.
  const auto inbound = "any [-] -> all instances [-]";
  const auto ports = "conflict: firewall rule sets ports on a protocol that has none";
  const auto range = R"({"low":80,"high":79})";
  // The index goes into the key, so the 24 tags differ and cannot trip the duplicate check before
  // the limit is reached.
  const auto tag = R"({{"kind":"tag","key":"k{}","value":"v"}})";
  const struct {
    std::string fragment;
    // An empty outcome means that the case must only succeed; it spares writing out 24 targets.
    std::string_view outcome;
  } cases[] = {
      {"{}", inbound},
      {R"({"direction":"outbound"})", "all instances [-] -> any [-]"},
      {R"({"priority":0})", inbound},
      {R"({"priority":1000})", inbound},
      {R"({"priority":1001})",
       "conflict: firewall rule priority 1001 is above the maximum of 1000"},
      {R"({"name":" \t "})", "conflict: firewall rule name is empty"},
      {R"({"name":"\u3000"})", "conflict: firewall rule name is empty"},
      {R"({"source_ports":{"low":22,"high":22}})", inbound},
      {R"({"source_ports":{"low":0,"high":0},"destination_ports":{"low":0,"high":65535}})",
       inbound},
      {fmt::format(R"({{"source_ports":{}}})", range),
       "conflict: firewall rule source port range 80 > 79"},
      {fmt::format(R"({{"destination_ports":{}}})", range),
       "conflict: firewall rule destination port range 80 > 79"},
      {fmt::format(R"({{"source_ports":{},"icmp_type_code":{{"type":8,"code":0}}}})", range),
       "conflict: firewall rule source port range 80 > 79"},
      {R"({"icmp_type_code":{"type":8,"code":0}})",
       "conflict: firewall rule sets icmp type/code on a non-ICMP protocol"},
      {R"({"protocol":"icmp4","icmp_type_code":{"type":8,"code":0},"source_ports":{"low":1,"high":2}})",
       ports},
      {R"({"protocol":"any","destination_ports":{"low":1,"high":2}})", ports},
      {R"({"protocol":"icmp6","icmp_type_code":{"type":128,"code":0}})", inbound},
      {R"({"protocol":"udp","source_ports":{"low":53,"high":53}})", inbound},
      {fmt::format(R"({{"sources":{}}})", many(tag, 24)), ""},
      {fmt::format(R"({{"sources":{}}})", many(tag, 25)),
       "conflict: the from side has 25 targets; the maximum is 24"},
      {R"({"sources":[{"kind":"any"},{"kind":"any"}]})",
       "conflict: the from side mixes any with other targets; use any on its own or remove it"},
      {R"({"destinations":[{"kind":"all_instances"},{"kind":"any"}]})",
       "conflict: the to side mixes any with other targets; use any on its own or remove it"},
      {R"({"destinations":[{"kind":"any"}]})",
       "conflict: this rule would not apply to any instance; use all instances, an instance, a "
       "tag, or a subnet on the to side"},
      {R"({"direction":"outbound","sources":[{"kind":"any"}]})",
       "conflict: this rule would not apply to any instance; use all instances, an instance, a "
       "tag, or a subnet on the from side"},
      {R"({"sources":[{"kind":"any"}],"destinations":[{"kind":"all_instances"},{"kind":"tag","key":"a"}]})",
       "any [-] -> all instances, tag a [-]"},
      {R"({"source_cidr":"10.1.2.3/16"})", "subnet 10.1.0.0/16 [10.1.0.0/16] -> all instances [-]"},
      {R"({"destinations":[{"kind":"ip","address":"10.0.0.7"}]})",
       "any [-] -> ip 10.0.0.7 [10.0.0.7/32]"},
      {R"({"destinations":[{"kind":"ip","address":"fd00::7"}]})",
       "any [-] -> ip fd00::7 [fd00::7/128]"},
      {R"({"sources":[{"kind":"subnet","cidr":"192.0.2.9/24"}],"source_cidr":"10.0.0.0/8"})",
       "subnet 192.0.2.0/24 [192.0.2.0/24] -> all instances [-]"},
      {R"({"sources":[{"kind":"ip","address":"192.0.2.9"},{"kind":"tag","key":"a"}],"source_cidr":"10.0.0.0/8"})",
       "ip 192.0.2.9, tag a [-] -> all instances [-]"},
      {R"({"sources":[{"kind":"subnet","cidr":"10.0.0.5/24"},{"kind":"subnet","cidr":"10.0.0.0/24"}]})",
       "conflict: the from side lists subnet 10.0.0.0/24 more than once; remove the duplicate"},
      {R"({"destinations":[{"kind":"all_instances"},{"kind":"all_instances"}]})",
       "conflict: the to side lists all instances more than once; remove the duplicate"},
      {R"({"destinations":[{"kind":"tag","key":"role"},{"kind":"tag","key":"role","value":""}]})",
       "any [-] -> tag role, tag role= [-]"},
      {R"({"destinations":[{"kind":"tag","key":"role","value":"a"},{"kind":"tag","key":"role","value":"a"}]})",
       "conflict: the to side lists tag role=a more than once; remove the duplicate"},
      {R"({"destinations":[{"kind":"tag","key":"_role"}]})",
       "conflict: Tag key \"_role\" must start with a letter or a digit."},
  };
  for (const auto& c : cases) {
    const auto result = create(c.fragment);
    if (c.outcome.empty()) {
      EXPECT_TRUE(result) << c.fragment << ": " << outcome(result);
    } else {
      EXPECT_EQ(outcome(result), c.outcome) << c.fragment;
    }
  }
}

// The preview leaves the id at zero. The name keeps its outer blanks, although a name of blanks
// alone is refused.
TEST(PreviewFirewallRule, BuildsTheRuleTheStoreWillNumber) {
  auto rule = create(R"({"name":" web ","enabled":false,"protocol":"icmp4",
                         "icmp_type_code":{"type":8,"code":0}})");
  ASSERT_TRUE(rule) << rule.error().message();
  EXPECT_EQ(rule->id, Uuid{});
  EXPECT_EQ(rule->tenant_id, TENANT);
  EXPECT_EQ(rule->project_id, PROJECT);
  EXPECT_EQ(rule->vpc_id, VPC);
  EXPECT_EQ(rule->name, " web ");
  EXPECT_EQ(rule->description, "");
  EXPECT_FALSE(rule->enabled);
  EXPECT_EQ(rule->icmp_type_code, (FirewallIcmpFilter{8, 0}));
  EXPECT_EQ(rule->created_at, NOW);
  EXPECT_EQ(rule->provenance, InstanceProvenance::Tenant);
  EXPECT_EQ(create(R"({"description":"ssh"})")->description, "ssh");
}

TEST(ValidateUpdatedFirewallRule, UpdateEdgeCases) {
  auto stored = create(R"({"sources":[{"kind":"tag","key":"role","value":"lb"}],
                           "source_ports":{"low":1024,"high":65535}})")
                    .value();
  auto legacy = stored;
  legacy.sources.clear();
  legacy.destinations.clear();
  legacy.source_cidr = Cidr::parse("198.51.100.9/24").value();
  auto high_priority = stored;
  // Above the maximum of 1000. The limit applies only when an update names the priority, so such a
  // rule can still be switched off.
  high_priority.priority = 1500;

  const struct {
    // The cases refer to the three rules above instead of copying them, so those must outlive the
    // table.
    const FirewallRule& rule;
    std::string_view update;
    std::string_view outcome;
  } cases[] = {
      {stored, "{}", "tag role=lb [-] -> all instances [-]"},
      {stored, R"({"priority":1001})",
       "conflict: firewall rule priority 1001 is above the maximum of 1000"},
      {high_priority, R"({"enabled":false})", "tag role=lb [-] -> all instances [-]"},
      {high_priority, R"({"priority":1000})", "tag role=lb [-] -> all instances [-]"},
      {stored, R"({"protocol":"icmp6"})",
       "conflict: firewall rule sets ports on a protocol that has none"},
      {stored, R"({"protocol":"icmp6","source_ports":null})",
       "tag role=lb [-] -> all instances [-]"},
      {stored, R"({"source_ports":{"low":9,"high":8}})",
       "conflict: firewall rule source port range 9 > 8"},
      {stored, R"({"source_cidr":null})", "any [-] -> all instances [-]"},
      {stored, R"({"source_cidr":"10.1.2.3/8"})",
       "subnet 10.0.0.0/8 [10.0.0.0/8] -> all instances [-]"},
      {stored, R"({"sources":[{"kind":"ip","address":"192.0.2.7"}],"source_cidr":"10.0.0.0/8"})",
       "ip 192.0.2.7 [192.0.2.7/32] -> all instances [-]"},
      {stored, R"({"direction":"outbound"})", "tag role=lb [-] -> all instances [-]"},
      {stored, R"({"direction":"outbound","sources":[{"kind":"any"}]})",
       "conflict: this rule would not apply to any instance; use all instances, an instance, a "
       "tag, or a subnet on the from side"},
      {stored, R"({"direction":"outbound","destinations":[]})", "tag role=lb [-] -> any [-]"},
      {stored, R"({"destinations":[{"kind":"any"},{"kind":"tag","key":"a"}]})",
       "conflict: the to side mixes any with other targets; use any on its own or remove it"},
      {legacy, R"({"enabled":false})",
       "subnet 198.51.100.0/24 [198.51.100.0/24] -> all instances [-]"},
  };
  // In an update a missing key keeps the stored value and null clears it: changing to icmp6 fails
  // while the stored ports remain, and passes once source_ports is null. A null source_cidr resets
  // the sources to any, and a CIDR replaces them unless the update also lists sources. Turning the
  // direction alone leaves both sides as stored; an empty list asks for the new direction's
  // default, here any.
  for (const auto& c : cases) {
    auto update = record::from_json<FirewallRuleUpdate>(c.update);
    ASSERT_TRUE(update) << c.update;
    EXPECT_EQ(outcome(validate_updated_firewall_rule(c.rule, *update)), c.outcome) << c.update;
  }

  // An update that sets the name to blanks is accepted, and the id and creation time carry over
  // from the stored rule.
  auto renamed = validate_updated_firewall_rule(
      stored, record::from_json<FirewallRuleUpdate>(R"({"name":"   "})").value());
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->created_at, stored.created_at);
  EXPECT_EQ(renamed->id, stored.id);
}

// A rule names an address only through a /32 on either side, whether written as a CIDR, an ip
// target or a subnet among other targets. A wider block that contains the address does not count,
// nor does its IPv4-mapped IPv6 form.
TEST(RuleNamesAddress, OnlyAsASingleIpv4Host) {
  const auto address = Ipv4Addr::parse("10.0.0.5").value();
  const struct {
    std::string_view fragment;
    bool names;
  } cases[] = {
      {R"({"source_cidr":"10.0.0.5/32"})", true},
      {R"({"destinations":[{"kind":"ip","address":"10.0.0.5"}]})", true},
      {R"({"destinations":[{"kind":"tag","key":"a"},{"kind":"subnet","cidr":"10.0.0.5/32"}]})",
       true},
      {R"({"source_cidr":"10.0.0.0/24"})", false},
      {R"({"destinations":[{"kind":"ip","address":"::ffff:10.0.0.5"}]})", false},
      {"{}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rule_names_address(create(c.fragment).value(), address), c.names) << c.fragment;
  }
  // Here the CIDR is set directly, with no target to match it, so the check has to look at the
  // stored CIDRs as well as the target lists.
  auto legacy = create("{}").value();
  legacy.destination_cidr = Cidr::parse("10.0.0.5/32").value();
  EXPECT_TRUE(rule_names_address(legacy, address));
}

// For IPv6 the single-host block is a /128. The /64 around the address contains it but does not
// name it.
TEST(RuleNamesAddress, AnIpv6HostAsItsFullBlock) {
  const auto address = *IpAddr::parse("fd00::5").value().v6();
  EXPECT_TRUE(rule_names_address(
      create(R"({"destinations":[{"kind":"ip","address":"fd00::5"}]})").value(), address));
  EXPECT_FALSE(rule_names_address(
      create(R"({"destinations":[{"kind":"subnet","cidr":"fd00::/64"}]})").value(), address));
}

}  // namespace
}  // namespace corvel::store
