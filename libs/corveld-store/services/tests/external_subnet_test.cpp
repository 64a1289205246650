/*
 * Covers the configuration of an external subnet, the keys that name an address's holder, block
 * containment, and the fill that completes a subnet from the genesis answers. `external` and
 * `answers` describe the same network, but the first has no gateway or resolvers, and that gap is
 * what the fill closes. Containment is compared with Python's ipaddress over random draws. That
 * test needs /usr/bin/python3 and a script found relative to the working directory.
 */
#include "corveld-store/services/external_subnet.hpp"

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "corvel-base/format.hpp"
#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"

namespace corvel::store {
namespace {

using P = AddressPurpose;

Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
Ipv4Addr v4(std::string_view text) {
  return Ipv4Addr::parse(text).take();
}
Ipv6Addr v6(std::string_view text) {
  return Ipv6Addr::parse(text).take();
}
IpAddr ip(std::string_view text) {
  return IpAddr::parse(text).take();
}

std::string outcome(const auto& result) {
  return result ? "<accepted>" : result.error().message();
}

// The description matters: the fill acts only on a subnet that still has exactly this text. There
// is no IPv6 block, which the IPv6 gateway case relies on.
Subnet external() {
  return {.id = id(1),
          .name = "public",
          .description = "projected from genesis answers",
          .ipv4_block = Cidr::parse("203.0.113.0/24").take(),
          .kind = NetworkKind::External,
          .nic_tag = id(2),
          .provision_start_ipv4 = v4("203.0.113.10"),
          .provision_end_ipv4 = v4("203.0.113.200"),
          .purposes = {P::FloatingIp, P::ExternalIp}};
}

NewExternalSubnet answers() {
  return {.name = "public",
          .ipv4_block = Cidr::parse("203.0.113.0/24").take(),
          .nic_tag = id(2),
          .provision_start_ipv4 = v4("203.0.113.10"),
          .provision_end_ipv4 = v4("203.0.113.200"),
          .purposes = {P::FloatingIp, P::ExternalIp},
          .gateway_ipv4 = v4("203.0.113.1"),
          .resolvers = {ip("9.9.9.9"), ip("1.1.1.1")}};
}

TEST(ExternalSubnetConfiguration, ValidateAgainstTheSubnet) {
  const ExternalSubnetConfiguration sound{.purposes = {P::FloatingIp},
                                          .gateway_ipv4 = v4("203.0.113.1")};
  EXPECT_EQ(outcome(sound.validate(external())), "<accepted>");
  auto v6_gateway = sound;
  // The gateway itself is well formed; it is refused because the subnet has no IPv6 block to hold
  // it.
  v6_gateway.gateway_ipv6 = v6("2001:db8::1");
  EXPECT_EQ(outcome(v6_gateway.validate(external())),
            "conflict: gateway requires a matching address-family block");
  auto untagged = external();
  // A subnet without a NIC tag is answered as if it did not exist.
  untagged.nic_tag.reset();
  EXPECT_EQ(outcome(sound.validate(untagged)), "not found");
  const ExternalSubnetConfiguration nat{.purposes = {P::NatGateway}};
  // Here and for the outside gateway only the refusal is pinned, not its wording.
  EXPECT_NE(outcome(nat.validate(external())), "<accepted>");
  auto outside = sound;
  outside.gateway_ipv4 = v4("198.51.100.1");
  EXPECT_NE(outcome(outside.validate(external())), "<accepted>");

  // Only the gateway's own address is taken. With no IPv6 gateway configured, an IPv6 address has
  // nothing to clash with.
  EXPECT_EQ(outcome(sound.check_address(ip("203.0.113.1"))),
            "conflict: gateway address is already held by a resource");
  EXPECT_EQ(outcome(sound.check_address(ip("203.0.113.2"))), "<accepted>");
  EXPECT_EQ(outcome(sound.check_address(ip("2001:db8::1"))), "<accepted>");

  // The fields are whether the gateway changed, the holder's purpose, and whether the holder is
  // active. `sound` offers FloatingIp only, so a NatGateway holder blocks even when the gateway is
  // untouched. A gateway change is refused for an active holder and allowed for an idle one.
  const std::tuple<bool, P, bool, std::string> holders[] = {
      {false, P::NatGateway, false,
       "conflict: cannot remove purpose nat_gateway while addresses are held"},
      {false, P::FloatingIp, true, "<accepted>"},
      {true, P::FloatingIp, false, "<accepted>"},
      {true, P::FloatingIp, true,
       "conflict: withdraw active address consumers before changing gateways or the gateway "
       "MAC"},
  };
  for (const auto& [changed, purpose, active, text] : holders) {
    EXPECT_EQ(outcome(sound.check_holder(changed, purpose, active)), text);
  }

  const auto schema =
      record::schema_of<ExternalSubnetConfiguration>(record::SchemaSettings::data_model());
  // Both gateways must be present although either may be null, while `resolvers` may be left out.
  EXPECT_EQ(record::to_json(record::member_of(schema, "required")),
            R"(["gateway_ipv4","gateway_ipv6","purposes"])");
  EXPECT_EQ(record::to_json(record::member_of(schema, "additionalProperties")), "false");
}

TEST(ExternalSubnet, HolderKeys) {
  const auto uuid = id(7).to_string();
  EXPECT_EQ(holder("floating_ip:" + uuid).take(), (AddressHolder{P::FloatingIp, id(7)}));
  // The UUID may also be written in its `simple()` form.
  EXPECT_EQ(holder("nat_gateway:" + id(7).simple()).take(), (AddressHolder{P::NatGateway, id(7)}));
  // Holder keys spell purposes with underscores, so the hyphenated spelling used in JSON is
  // refused. The others lack the colon, carry a bad UUID, use an unknown prefix or are empty, and
  // all get the same message.
  for (const auto& key : {"floating-ip:" + uuid, "external_ip" + uuid,
                          std::string("external_ip:nope"), "ip:" + uuid, std::string()}) {
    EXPECT_EQ(outcome(holder(key)), "store backend error: unrecognized public address holder")
        << key;
  }
}

TEST(ExternalSubnet, ContainsAgreesWithPythonIpaddress) {
  // A fixed seed, so a failing case comes up again on the next run.
  std::mt19937_64 random(38);
  std::string input;
  std::vector<std::pair<Subnet, IpAddr>> cases;
  for (int n = 0; n < 2000; ++n) {
    const bool six = n % 2;
    // Keeps the base one time in three and otherwise flips a single bit, which puts addresses
    // close to the block's edge. For an IPv4 /24, flipping one of bits 0 to 7 stays inside and one
    // of bits 8 to 31 falls outside.
    const auto near = [&](uint128 base) {
      return random() % 3 ? base ^ (uint128{1} << (random() % (six ? 128 : 32))) : base;
    };
    uint128 bits = six ? (uint128{random()} << 64 | random()) : uint128{uint32_t(random())};
    const IpAddr block = six ? IpAddr(Ipv6Addr{bits}) : IpAddr(Ipv4Addr{uint32_t(bits)});
    // The moduli are one above the width, so /0 and the full /32 or /128 are drawn too. Host bits
    // in the block are not cleared.
    const auto prefix = uint8_t(random() % (six ? 129 : 33));
    const bool same_family = random() % 8;
    // Picks IPv6 when `six` and `same_family` agree: an IPv6 block with the same family, or an
    // IPv4 block with the other one. About one case in eight mixes families.
    IpAddr address =
        six == same_family ? IpAddr(Ipv6Addr{near(bits)}) : IpAddr(Ipv4Addr{uint32_t(near(bits))});
    Subnet subnet;
    (six ? subnet.ipv6_block : subnet.ipv4_block) = Cidr{block, prefix};
    input += fmt::format("{}/{} {}\n", block.to_string(), prefix, address.to_string());
    cases.emplace_back(std::move(subnet), address);
  }
  auto run = run_process(
      {.argv = {"/usr/bin/python3", "tests/contains_oracle.py"}, .input = input, .timeout = 60s});
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  std::istringstream lines(run->out);
  std::string line;
  size_t n = 0, inside = 0;
  // Answers are matched to cases by position. Output that is too short ends the loop early, and
  // the count check after it then fails.
  for (; std::getline(lines, line) && n < cases.size(); ++n) {
    const bool theirs = line == "1";
    inside += theirs;
    EXPECT_EQ(contains(cases[n].first, cases[n].second), theirs)
        << record::to_json(cases[n].first.ipv4_block) << record::to_json(cases[n].first.ipv6_block)
        << " " << cases[n].second.to_string();
  }
  EXPECT_EQ(n, cases.size());
  EXPECT_GT(inside, 100u);  // the draw reaches both answers
}

TEST(ExternalSubnetFill, CompletesOnlyTheAnswersProjection) {
  auto fill = ExternalSubnetFill::prepare(external(), answers()).take();
  ASSERT_TRUE(fill.changed());
  EXPECT_EQ(fill.after.gateway_ipv4, v4("203.0.113.1"));
  EXPECT_EQ(fill.after.resolvers, answers().resolvers);
  // Pins the whole audit text, including null gateways, the hyphenated purposes and the order of
  // the resolvers.
  EXPECT_EQ(record::to_json(fill.audit_body()),
            R"({"after":{"gateway_ipv4":"203.0.113.1","gateway_ipv6":null,)"
            R"("purposes":["floating-ip","external-ip"],"resolvers":["9.9.9.9","1.1.1.1"]},)"
            R"("before":{"gateway_ipv4":null,"gateway_ipv6":null,)"
            R"("purposes":["floating-ip","external-ip"],"resolvers":[]},)"
            R"("operation":"external_subnet_answers_fill",)"
            R"("subnet_id":"00000000-0000-4000-8000-000000000001"})");

  // Three subnets that must be left alone: a description that differs by one full stop, resolvers
  // already chosen, and nothing left to fill. `prepare` still succeeds for them and only reports
  // no change.
  auto edited = external();
  edited.description = "projected from genesis answers.";
  EXPECT_FALSE(ExternalSubnetFill::prepare(edited, answers()).take().changed());
  auto other_resolvers = external();
  other_resolvers.resolvers = {ip("8.8.8.8")};
  EXPECT_FALSE(ExternalSubnetFill::prepare(other_resolvers, answers()).take().changed());
  auto complete = external();
  complete.gateway_ipv4 = v4("203.0.113.1");
  complete.resolvers = answers().resolvers;
  EXPECT_FALSE(ExternalSubnetFill::prepare(complete, answers()).take().changed());

  auto bad_gateway = answers();
  bad_gateway.gateway_ipv4 = v4("198.51.100.1");
  EXPECT_NE(outcome(ExternalSubnetFill::prepare(external(), bad_gateway)), "<accepted>");
}

}  // namespace
}  // namespace corvel::store
