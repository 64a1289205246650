// The subnet records: what rows stored before a member existed read as, and how unknown values and
// sets of purposes travel.
#include "corveld-store/net/subnet.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// The text stops before its closing brace on purpose, so that each test can append members to it.
constexpr std::string_view OLD_ROW =
    R"({"id":"7d444840-9dc0-11d1-b245-5ffdce74fad2","tenant_id":"7d444840-9dc0-11d1-b245-5ffdce74fad3",)"
    R"("project_id":"7d444840-9dc0-11d1-b245-5ffdce74fad4","vpc_id":"7d444840-9dc0-11d1-b245-5ffdce74fad5",)"
    R"("route_table_id":"7d444840-9dc0-11d1-b245-5ffdce74fad6","name":"web","description":"",)"
    R"("ipv4_block":"10.0.1.0/24","created_at":"2026-01-02T03:04:05Z")";

// `more` must be empty or start with a comma, since it continues the object; the closing brace is
// added here.
Result<Subnet> row(std::string_view more) {
  return record::from_json<Subnet>(std::string(OLD_ROW) + std::string(more) + "}");
}

TEST(Subnet, ARowStoredBeforeTheNewerMembersReadsWithTheirDefaults) {
  auto subnet = row("");
  ASSERT_TRUE(subnet) << subnet.error().message();
  EXPECT_EQ(subnet->kind, NetworkKind::Internal);
  // A row without purposes gets the default set, written below as nat-gateway and floating-ip.
  EXPECT_EQ(subnet->purposes, default_address_purposes());
  EXPECT_TRUE(subnet->ssh_relay_enabled);
  EXPECT_TRUE(subnet->reserved_ipv4.empty() && subnet->resolvers.empty());

  const auto json = record::to_json(*subnet);
  // The members differ in what they write: `owner_silos` is left out of this row entirely, while
  // an empty `reserved_ipv4` is written as `[]`.
  EXPECT_EQ(json.find("owner_silos"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("purposes":["nat-gateway","floating-ip"])"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("reserved_ipv4":[])"), std::string::npos) << json;
}

// An explicit empty list of purposes stays empty and does not turn into the default set. Purposes
// act as a set: duplicates collapse, and they are written in their declared order, whatever order
// they came in. A value that is not known reads without error but is written as `unknown`, so its
// original text is lost once the row is saved.
TEST(Subnet, PurposesAndKindsTravelAsDeclared) {
  const struct {
    std::string_view more, written;
  } cases[] = {
      {R"(,"purposes":[])", R"("purposes":[])"},
      {R"(,"purposes":["floating-ip","nat-gateway","floating-ip"])",
       R"("purposes":["nat-gateway","floating-ip"])"},
      {R"(,"purposes":["anycast"])", R"("purposes":["unknown"])"},
      {R"(,"kind":"overlay")", R"("kind":"unknown")"},
      {R"(,"deletion":{"state":"draining","since":"2026-01-02T03:04:05Z"})",
       R"("state":"unknown")"},
  };
  for (const auto& c : cases) {
    auto subnet = row(c.more);
    ASSERT_TRUE(subnet) << c.more << ": " << subnet.error().message();
    const auto json = record::to_json(*subnet);
    // Looks only for the fragment in question, so that the other members of the row do not matter.
    EXPECT_NE(json.find(c.written), std::string::npos) << c.more << " wrote " << json;
  }
}

TEST(Subnet, ABlockOfTheOtherFamilyDoesNotRead) {
  // The family of a block is checked in stored rows and in requests alike.
  EXPECT_FALSE(row(R"(,"ipv6_block":"10.0.2.0/24")"));
  EXPECT_FALSE(record::from_json<NewSubnet>(R"({"name":"a","ipv4_block":"fd00::/64"})"));
  auto bare = record::from_json<NewSubnet>(R"({"name":"a"})");
  ASSERT_TRUE(bare) << bare.error().message();
  EXPECT_TRUE(bare->ssh_relay_enabled && !bare->ipv4_block && !bare->ipv6_block);
}

TEST(NewExternalSubnet, ANewRangeMustSayWhatItIsFor) {
  constexpr std::string_view NIC_TAG = R"("nic_tag":"7d444840-9dc0-11d1-b245-5ffdce74fad2")";
  // Purposes have no default here, unlike in a stored subnet row: leaving them out fails, while
  // the empty list further down is taken as an answer.
  EXPECT_FALSE(record::from_json<NewExternalSubnet>(
      fmt::format(R"({{"name":"pub","ipv4_block":"203.0.113.0/24",{}}})", NIC_TAG)));
  // The NIC tag is required as well.
  EXPECT_FALSE(record::from_json<NewExternalSubnet>(R"({"name":"pub","purposes":[]})"));
  auto range = record::from_json<NewExternalSubnet>(
      fmt::format(R"({{"name":"pub",{},"purposes":[]}})", NIC_TAG));
  ASSERT_TRUE(range) << range.error().message();
  // An absent `owner_silos` is written as an empty list here, where the subnet row above leaves it
  // out.
  EXPECT_NE(record::to_json(*range).find(R"("owner_silos":[])"), std::string::npos);
}

// Names are matched with their case, so `In_Progress` becomes Unknown. An object whose single key
// is the name, with null as its value, reads like the plain string. A number, an array or a bare
// null is an error and not Unknown.
TEST(SubnetDeletionState, ReadsItsNamesExactlyAndAnythingElseAsUnknown) {
  const struct {
    std::string_view json;
    std::optional<SubnetDeletionState> want;
  } cases[] = {
      {R"("in_progress")", SubnetDeletionState::InProgress},
      {R"("In_Progress")", SubnetDeletionState::Unknown},
      {R"("")", SubnetDeletionState::Unknown},
      {R"({"failed":null})", SubnetDeletionState::Failed},
      {R"(3)", std::nullopt},
      {R"([])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto state = record::from_json<SubnetDeletionState>(c.json);
    // Folds a failed read into nullopt, which keeps it apart from a successful read of Unknown.
    EXPECT_EQ(state ? std::optional(*state) : std::nullopt, c.want) << c.json;
  }
  EXPECT_EQ(record::to_json(SubnetDeletionState::Unknown), R"("unknown")");
}

}  // namespace
}  // namespace corvel::store
