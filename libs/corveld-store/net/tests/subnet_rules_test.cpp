// A VPC subnet's blocks against its VPC and its siblings, the address space a VPC may take, and
// the texts of the delete guards.
#include "corveld-store/net/subnet_rules.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

const Uuid VPC = Uuid::parse("0bc00000-0000-4000-8000-000000000001").value();
const Uuid FIRST = Uuid::parse("0bc00000-0000-4000-8000-000000000002").value();
const Uuid SECOND = Uuid::parse("0bc00000-0000-4000-8000-000000000003").value();

// Lets a table row leave out a family by giving an empty text. Any other text must parse, as
// value() is called on the result unchecked.
std::optional<Cidr> cidr(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return Cidr::parse(text).value();
}

Subnet sibling(const Uuid& id, std::string_view v4, std::string_view v6) {
  return {.id = id, .ipv4_block = cidr(v4), .ipv6_block = cidr(v6)};
}

TEST(ValidateSubnetCidrs, ContainmentThenOverlapInListOrder) {
  const Vpc dual{.id = VPC, .ipv4_block = cidr("10.0.0.0/16"), .ipv6_block = cidr("fd00::/48")};
  const Vpc v6_only{.id = VPC, .ipv6_block = cidr("fd00::/48")};
  const Vpc v4_only{.id = VPC, .ipv4_block = cidr("10.0.0.0/16")};
  const Vpc written_high{.id = VPC, .ipv4_block = cidr("10.0.5.0/16")};
  const std::vector<Subnet> siblings{sibling(FIRST, "10.0.0.0/25", ""),
                                     sibling(SECOND, "10.0.0.0/24", "fd00::/64")};
  const std::vector<Subnet> none;
  const std::string v = "0bc00000-0000-4000-8000-000000000001";
  const std::string first = "0bc00000-0000-4000-8000-000000000002";
  const std::string second = "0bc00000-0000-4000-8000-000000000003";

  // The references bind to the locals above, which outlive the loop. The cases also fix the order
  // of the checks: a family that the VPC lacks is reported before any overlap, and when both
  // blocks lie outside the VPC the IPv4 one is named. A subnet may take the whole block of its
  // VPC, and an overlap counts in either direction, as with the new fd00::/56 around an existing
  // fd00::/64.
  const struct {
    const Vpc& vpc;
    std::string_view v4, v6;
    const std::vector<Subnet>& existing;
    std::string want;
  } cases[] = {
      {v6_only, "10.0.0.0/24", "fd00::/64", siblings,
       "subnet has ipv4_block but parent vpc " + v + " has no IPv4 plan"},
      {v4_only, "", "fd00::/64", none,
       "subnet has ipv6_block but parent vpc " + v + " has no IPv6 plan"},
      {dual, "10.1.0.0/24", "fd01::/64", none,
       "subnet ipv4_block 10.1.0.0/24 is not contained in vpc ipv4_block 10.0.0.0/16"},
      {written_high, "10.0.1.0/24", "", none,
       "subnet ipv4_block 10.0.1.0/24 is not contained in vpc ipv4_block 10.0.5.0/16"},
      {dual, "10.0.0.0/16", "fd00::/48", none, "ok"},
      {dual, "10.0.0.128/25", "", siblings,
       "subnet ipv4_block 10.0.0.128/25 overlaps existing subnet " + second +
           " ipv4_block 10.0.0.0/24"},
      {dual, "10.0.0.5/24", "", siblings,
       "subnet ipv4_block 10.0.0.5/24 overlaps existing subnet " + first +
           " ipv4_block 10.0.0.0/25"},
      {dual, "10.0.1.0/24", "fd00::/56", siblings,
       "subnet ipv6_block fd00::/56 overlaps existing subnet " + second + " ipv6_block fd00::/64"},
      {dual, "10.0.1.0/24", "fd00:0:0:1::/64", siblings, "ok"},
      {dual, "", "", siblings, "ok"},
  };
  for (const auto& c : cases) {
    auto checked = validate_subnet_cidrs(c.vpc, cidr(c.v4), cidr(c.v6), c.existing);
    EXPECT_EQ(checked ? "ok" : checked.error().message(), c.want) << c.v4 << " " << c.v6;
  }
}

TEST(VpcBlockProblem, PrivateIpv4AndUniqueLocalIpv6Only) {
  for (auto text : {"10.0.0.0/8", "10.20.0.0/16", "172.16.0.0/12", "172.31.255.0/24",
                    "192.168.1.0/24", "100.64.0.0/10", "100.127.0.0/16", "10.1.2.3/8"}) {
    EXPECT_EQ(vpc_block_problem(cidr(text), std::nullopt), std::nullopt) << text;
  }
  for (auto text : {"10.0.0.0/7", "172.16.0.0/11", "172.32.0.0/16", "192.168.0.0/15",
                    "100.128.0.0/10", "8.8.8.0/24"}) {
    EXPECT_EQ(vpc_block_problem(cidr(text), std::nullopt),
              fmt::format("ipv4_block {} must be private space: 10.0.0.0/8, 172.16.0.0/12, "
                          "192.168.0.0/16 or 100.64.0.0/10",
                          text));
  }
  for (auto text : {"fd00::/8", "fd12:3456:789a::/48", "fdff::/64"}) {
    EXPECT_EQ(vpc_block_problem(std::nullopt, cidr(text)), std::nullopt) << text;
  }
  // fd00::/7 begins with the right digits, but its prefix is one bit too short: it spans fc00::/8
  // as well, just as fc00::/7 does.
  for (auto text : {"fc00::/7", "fe80::/64", "2001:db8::/32", "fd00::/7"}) {
    EXPECT_EQ(vpc_block_problem(std::nullopt, cidr(text)),
              fmt::format("ipv6_block {} must be unique local space inside fd00::/8", text));
  }
  EXPECT_EQ(vpc_block_problem(cidr("8.8.8.0/24"), cidr("fe80::/64")).value().substr(0, 21),
            "ipv4_block 8.8.8.0/24");
  // Having no block at all is no problem to this function, so a caller that needs at least one
  // must check for it separately.
  EXPECT_EQ(vpc_block_problem(std::nullopt, std::nullopt), std::nullopt);
}

TEST(SubnetGuards, NameTheSubnetAndTheRelayState) {
  // The relay's state appears in the text in its lower-case form, `failed`.
  EXPECT_EQ(relay_blocks_subnet_delete(FIRST, SshRelayState::Failed).message(),
            "conflict: subnet 0bc00000-0000-4000-8000-000000000002 still has an ssh relay "
            "(failed); it must be torn down first");
  EXPECT_EQ(subnet_is_being_deleted(FIRST).message(),
            "conflict: subnet 0bc00000-0000-4000-8000-000000000002 is being deleted");
  // This refusal takes no subnet id. It is looked up as the StoreError that the error holds, so
  // the test also fixes its type.
  EXPECT_EQ(load_balancer_blocks_subnet_delete().find<StoreError>()->to_string(),
            "conflict: This subnet still has a load balancer. Delete the load balancer first.");
}

TEST(VpcRecords, AbsentAndNullMembersReadAlike) {
  // Null and absent give equal updates, so a null cannot be used to clear a description.
  EXPECT_EQ(record::from_json<VpcUpdate>("{}").value(),
            record::from_json<VpcUpdate>(R"({"name":null,"description":null})").value());
  auto bare = record::from_json<NewVpc>(R"({"name":"net"})");
  ASSERT_TRUE(bare) << bare.error().message();
  EXPECT_FALSE(bare->description || bare->ipv4_block || bare->ipv6_block);
  // An IPv4 block in the IPv6 member fails while the record is read, before any rule about address
  // space could run.
  EXPECT_FALSE(record::from_json<NewVpc>(R"({"name":"net","ipv6_block":"10.0.0.0/8"})"));
}

}  // namespace
}  // namespace corvel::store
