/*
 * Tests a table that keeps its secondary indexes in step with its records, using a record type
 * with one index for each shape of key. Puts, modifications and erasures go through the table,
 * which refiles keys or refuses the whole change. The last test goes round the table on purpose,
 * through in_place() and the test access to an index, to show that check() notices the
 * disagreement.
 */
#include "corveld-store/mem/core/table.hpp"

#include <gtest/gtest.h>

#include "corveld-store/base/store_error.hpp"

namespace corvel::store::mem {
namespace {

Uuid id(uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  return id;
}

// A record with a key of each shape: one per record, optional, several, and a many-to-one one.
struct Port {
  Uuid project;
  std::string name;
  std::optional<std::string> mac;
  std::vector<std::string> addresses;
  int mtu = 1500;

  bool operator==(const Port&) const = default;
};

using ProjectName = std::pair<Uuid, std::string>;

Error taken(std::string_view what) {
  return Error::of(StoreError{StoreError::Conflict{std::string(what)}});
}

// Each index derives its keys from the record through its first function; a Unique also has a
// second one that makes the error for a key held by another id. The macro lists the indexes, and
// check() reports them by these member names.
struct Ports : Table<Port> {
  using Table::Table;

  Unique<ProjectName> port_names{[](const Port& p) { return ProjectName{p.project, p.name}; },
                                 [](const Port&) { return taken("name taken"); }};
  // An empty optional yields no key, so any number of ports may go without a mac.
  Unique<std::string> port_macs{[](const Port& p) { return p.mac; },
                                [](const Port&) { return taken("mac taken"); }};
  // Every address in the vector becomes a key of its own, and a clash on one of them refuses the
  // whole record.
  Unique<std::string> port_addresses{[](const Port& p) { return p.addresses; },
                                     [](const Port&) { return taken("address taken"); }};
  Many<Uuid> ports_by_project{[](const Port& p) { return p.project; }};
  CORVEL_TABLE_INDEXES(port_names, port_macs, port_addresses, ports_by_project)
};

// Reduces a result to comparable text: the StoreError's own wording if the error holds one, else
// the error's general text.
std::string refusal(const Result<>& result) {
  if (result) return "accepted";
  const auto* cause = result.error().find<StoreError>();
  return cause ? cause->to_string() : result.error().to_string();
}

class TableTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ports.put(id(1), a));
    ASSERT_TRUE(ports.put(id(2), b));
  }

  // Both ports share project id(10), so they meet in ports_by_project while their unique keys stay
  // apart; only a has a mac.
  const Port a{id(10), "web", "aa", {"10.0.0.1", "fd00::1"}};
  const Port b{id(10), "db", std::nullopt, {"10.0.0.2"}};
  Ports ports;
};

TEST_F(TableTest, APutFilesEveryKeyAndAReplacementLeavesNoneOfTheOldOnes) {
  EXPECT_EQ(*ports.port_names.find(ProjectName{id(10), "web"}), id(1));
  EXPECT_EQ(*ports.port_macs.find("aa"), id(1));
  EXPECT_EQ(*ports.port_addresses.find("fd00::1"), id(1));
  EXPECT_EQ(ports.port_macs.size(), 1U);  // none filed for b
  EXPECT_EQ(ports.ports_by_project.ids(id(10)), (std::set{id(1), id(2)}));

  // Every indexed field changes at once, so a stale entry in any of the four indexes would show up
  // below.
  ASSERT_TRUE(ports.put(id(1), Port{id(11), "api", "bb", {"10.0.0.9"}}));
  EXPECT_FALSE(ports.port_names.contains(ProjectName{id(10), "web"}));
  EXPECT_FALSE(ports.port_macs.contains("aa"));
  EXPECT_FALSE(ports.port_addresses.contains("10.0.0.1"));
  EXPECT_FALSE(ports.port_addresses.contains("fd00::1"));
  EXPECT_EQ(*ports.port_addresses.find("10.0.0.9"), id(1));
  EXPECT_EQ(ports.ports_by_project.ids(id(10)), std::set{id(2)});
  EXPECT_EQ(ports.ports_by_project.ids(id(11)), std::set{id(1)});
  EXPECT_TRUE(ports.ports_by_project.ids(id(12)).empty());
  EXPECT_TRUE(ports.check("ports"));
}

TEST_F(TableTest, AKeyHeldByAnotherIdIsRefusedWithItsIndexsTextAndNothingWritten) {
  struct Case {
    Port port;
    std::string refusal;
  };
  const Case cases[] = {
      {{id(10), "web", std::nullopt, {}}, "conflict: name taken"},
      {{id(11), "x", "aa", {}}, "conflict: mac taken"},
      {{id(11), "x", std::nullopt, {"10.0.0.3", "fd00::1"}}, "conflict: address taken"},
  };
  for (const auto& [port, text] : cases) {
    const Ports before = ports;
    EXPECT_EQ(refusal(ports.check_put(id(3), port)), text);
    EXPECT_EQ(refusal(ports.put(id(3), port)), text);
    EXPECT_EQ(refusal(ports.put(id(2), port)), text);  // a replacement is refused alike
    EXPECT_TRUE(ports == before) << text;
  }
  // A record's own keys are no clash.
  EXPECT_EQ(refusal(ports.put(id(1), Port{a.project, a.name, a.mac, a.addresses, 9000})),
            "accepted");
}

TEST_F(TableTest, ModifyMovesTheKeysThatChangedAndARefusalChangesNothing) {
  ASSERT_TRUE(ports.modify(id(2), [](Port& port) { port.mac = "cc"; }));
  EXPECT_EQ(*ports.port_macs.find("cc"), id(2));

  const Ports before = ports;
  EXPECT_EQ(refusal(ports.modify(id(2), [](Port& port) { port.name = "web"; })),
            "conflict: name taken");
  // The edit has already renamed the port when it refuses, so the new name must not reach the
  // stored record.
  EXPECT_EQ(refusal(ports.modify(id(2),
                                 [](Port& port) -> Result<> {
                                   port.name = "other";
                                   return taken("the edit refused");
                                 })),
            "conflict: the edit refused");
  EXPECT_EQ(refusal(ports.modify(id(9), [](Port&) {})), "not found");
  EXPECT_TRUE(ports == before);
}

TEST_F(TableTest, EraseDropsEveryKeyAndGivesTheRecordBack) {
  EXPECT_EQ(ports.erase(id(1)), a);
  // A second erase finds nothing and reports that with an empty optional, not an error.
  EXPECT_EQ(ports.erase(id(1)), std::nullopt);
  EXPECT_EQ(ports.port_names.size(), 1U);
  EXPECT_EQ(ports.port_macs.size(), 0U);
  EXPECT_EQ(ports.port_addresses.size(), 1U);
  EXPECT_EQ(ports.ports_by_project.ids(id(10)), std::set{id(2)});
  EXPECT_TRUE(ports.check("ports"));
}

TEST_F(TableTest, CheckNamesTheTableAndTheIndexThatDiffersFromItsRecords) {
  Ports edited = ports;
  // in_place() hands out the records without refiling their keys, which is harmless only for
  // fields that no index reads.
  edited.in_place().at(id(1)).mtu = 9000;  // no index keys it
  EXPECT_TRUE(edited.check("ports"));
  EXPECT_FALSE(edited == ports);

  edited.in_place().at(id(2)).name = "renamed";  // a key, edited past the table
  EXPECT_EQ(refusal(edited.check("ports")),
            "store backend error: index port_names of ports differs from its records");

  Ports corrupt = ports;
  // Files id(1) under a project that no record has, leaving the records themselves untouched.
  corrupt.ports_by_project.entries_for_test()[id(12)].insert(id(1));
  EXPECT_EQ(refusal(corrupt.check("ports")),
            "store backend error: index ports_by_project of ports differs from its records");
  EXPECT_FALSE(corrupt == ports);  // an index alone differs

  Ports twice = ports;
  // Both records now yield the mac "aa", which a unique index cannot represent; this gets its own
  // message instead of the general one about differing.
  twice.in_place().at(id(2)).mac = "aa";
  EXPECT_EQ(refusal(twice.check("ports")),
            "store backend error: index port_macs of ports holds a key twice");
}

}  // namespace
}  // namespace corvel::store::mem
