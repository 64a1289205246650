/*
 * Checks the pool entries of nodes, the rows of instances that no sandbox carries yet, and a
 * node's sandbox override. Pool changes go in as one batch for one node and are read back as pairs
 * of id and state. Unbound instances are listed, claimed for removal and cleared; a claim competes
 * with sandbox creation for the same row, and one test runs the two on separate threads. Times are
 * passed in as offsets from the clock, so a kept timestamp can be told from a rewritten one.
 */
#include <thread>

#include <gtest/gtest.h>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/sandboxes/tests/sandbox_fixture.hpp"

namespace corvel::store::mem {
namespace {

using enum SandboxPoolEntryState;

class SandboxPool : public SandboxTest {
 protected:
  // The defaults make an entry that can be inserted; other states and macs serve to build
  // refusals. Entries may share the default mac, as 2 and 4 do in one accepted batch.
  SandboxPoolEntry entry(const Uuid& node, int n, SandboxPoolEntryState state = New,
                         std::string mac = "02:00:00:00:00:01") {
    return {.instance_id = id(n), .node_id = node, .mac = std::move(mac), .state = state};
  }
  // Without a node the entries of both nodes come back together.
  std::vector<std::pair<Uuid, SandboxPoolEntryState>> listed(std::optional<Uuid> node) {
    std::vector<std::pair<Uuid, SandboxPoolEntryState>> found;
    for (const auto& each : sandboxes().list_sandbox_pool_entries(node).value())
      found.emplace_back(each.instance_id, each.state);
    return found;
  }
  const Uuid node_a = id(700), node_b = id(701);
};

TEST_F(SandboxPool, ANodesBatchIsAppliedWholeOrNotAtAll) {
  EXPECT_TRUE(listed(std::nullopt).empty());
  ASSERT_TRUE(sandboxes().apply_sandbox_pool_changes(
      node_b, {.inserts = {entry(node_b, 3, New, "0200.0000.0003")}}, clock.now()));
  // Inserts, then booted, then deletes: an entry can be inserted and booted in one call.
  ASSERT_TRUE(sandboxes().apply_sandbox_pool_changes(
      node_a,
      {.inserts = {entry(node_a, 2), entry(node_a, 1, New, "02-00-00-00-00-0A"), entry(node_a, 4)},
       .booted = {id(1), id(3), id(9)},
       .deletes = {{id(4), {New}}}},
      clock.now() + 5s));
  // The batch inserts 2, 1 and 4, boots 1 and deletes 4. Booting 3, an entry of the other node,
  // and 9, which does not exist, is passed over without refusing the batch, so 3 stays New. The
  // list is ordered by id, not by insertion.
  EXPECT_EQ(listed(std::nullopt), (std::vector<std::pair<Uuid, SandboxPoolEntryState>>{
                                      {id(1), Free}, {id(2), New}, {id(3), New}}));
  EXPECT_EQ(sandboxes().list_sandbox_pool_entries(node_a).value()[0].state_changed_at,
            clock.now() + 5s);
  // The mac is kept as written. Dots, dashes and colons have all been accepted here as separators
  // between the 12 digits.
  EXPECT_EQ(sandboxes().list_sandbox_pool_entries(node_a).value()[0].mac, "02-00-00-00-00-0A");

  // In the first case 5 and 6 are good and 1 already exists, so neither of the good ones may stay.
  // The next two share a text although one fails on its state and the other on its node. The last
  // mac has ten digits.
  EXPECT_UNCHANGED(store, {
    for (const auto& [changes, text] : std::vector<std::pair<SandboxPoolChanges, std::string>>{
             {{.inserts = {entry(node_a, 5), entry(node_a, 6), entry(node_a, 1)}},
              "conflict: sandbox pool entry " + id(1).to_string() + " exists"},
             {{.inserts = {entry(node_a, 5, Free)}},
              "conflict: sandbox pool entry " + id(5).to_string() + " is not a new entry of node " +
                  node_a.to_string()},
             {{.inserts = {entry(node_b, 5)}},
              "conflict: sandbox pool entry " + id(5).to_string() + " is not a new entry of node " +
                  node_a.to_string()},
             {{.inserts = {entry(node_a, 5, New, "02:00:00:00:00")}},
              "conflict: mac \"02:00:00:00:00\" is not 12 hex digits"},
         })
      EXPECT_EQ(store_text(sandboxes().apply_sandbox_pool_changes(node_a, changes, clock.now())),
                text);
  });
  // A booted entry keeps its time; a delete removes only in the states it names.
  ASSERT_TRUE(sandboxes().apply_sandbox_pool_changes(
      node_a, {.booted = {id(1)}, .deletes = {{id(1), {Claimed}}, {id(2), {New, Free}}}},
      clock.now() + 9s));
  // Entry 1 is Free, so a delete limited to Claimed passes it over; entry 2 is New, one of the
  // states listed for it, and goes.
  EXPECT_EQ(listed(node_a), (std::vector<std::pair<Uuid, SandboxPoolEntryState>>{{id(1), Free}}));
  EXPECT_EQ(sandboxes().list_sandbox_pool_entries(node_a).value()[0].state_changed_at,
            clock.now() + 5s);
}

TEST_F(SandboxPool, UnboundInstancesAreListedClaimedAndCleared) {
  // Seeded out of order so that the pages below show the ordering by id.
  for (int n : {3, 1, 2}) instance(n);
  const auto page = [&](std::optional<Uuid> after, uint64_t limit) {
    std::vector<Uuid> found;
    for (const auto& row : sandboxes().list_unbound_sandbox_instances(after, limit).value())
      found.push_back(row.instance_id);
    return found;
  };
  EXPECT_EQ(page({}, 2), (std::vector<Uuid>{id(1), id(2)}));
  // The cursor is exclusive: after id(2) the page starts at id(3).
  EXPECT_EQ(page(id(2), 2), (std::vector<Uuid>{id(3)}));
  // A limit of 0 gives an empty page, not an unlimited one.
  EXPECT_TRUE(page({}, 0).empty());

  EXPECT_EQ(sandboxes().claim_unbound_sandbox_instance(id(1)).value(), UnboundClaim::Claimed);
  // A repeated claim gives the same answer, so a caller may retry it.
  EXPECT_EQ(sandboxes().claim_unbound_sandbox_instance(id(1)).value(), UnboundClaim::Claimed);
  // The claimed row stays listed in its new state, and that state is what refuses the creation
  // below.
  EXPECT_EQ(sandboxes().list_unbound_sandbox_instances({}, 1).value()[0].state,
            UnboundSandboxInstanceState::Removing);
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(sandboxes().create_sandbox(request(id(1), "a"), clock.now())),
                       "conflict: instance " + id(1).to_string() + " is being removed"));
  // Its instance gone, the row is dropped; so is one whose instance a sandbox carries.
  store.seed([&](Inner& inner) { (void)inner.compute->instances.erase(id(2)); });
  EXPECT_EQ(sandboxes().claim_unbound_sandbox_instance(id(2)).value(), UnboundClaim::Dropped);
  ASSERT_TRUE(sandboxes().create_sandbox(request(id(3), "b"), clock.now()));
  store.seed([&](Inner& inner) {
    // Creation removed this row, so it is put back by hand to get an instance with both a sandbox
    // and an unbound row.
    inner.sandbox->unbound_sandbox_instances[id(3)] = {.instance_id = id(3)};
  });
  EXPECT_EQ(sandboxes().claim_unbound_sandbox_instance(id(3)).value(), UnboundClaim::Dropped);
  // Dropped means this claim removed the row; Absent means there was none to remove.
  EXPECT_EQ(sandboxes().claim_unbound_sandbox_instance(id(3)).value(), UnboundClaim::Absent);
  ASSERT_TRUE(sandboxes().clear_unbound_sandbox_instance(id(1)));
  // Clearing a row that is already gone succeeds.
  ASSERT_TRUE(sandboxes().clear_unbound_sandbox_instance(id(1)));
  EXPECT_TRUE(page({}, 10).empty());

  store.fail_next("claim_unbound_sandbox_instance", 1);
  EXPECT_EQ(store_text(sandboxes().claim_unbound_sandbox_instance(id(1))),
            "store backend error: injected fault in claim_unbound_sandbox_instance");
}

// A claim for removal and a creation race for one unbound instance: exactly one acts on it,
// whichever thread runs first.
TEST_F(SandboxPool, AClaimAndACreationNeverBothTakeAnInstance) {
  // Fewer rounds than the tenant's 32 sandboxes, since every creation may win its race.
  for (int round = 0; round < 30; ++round) {
    // A fresh instance each round, since a bound or claimed one would settle the next race
    // beforehand.
    const Uuid on = instance(1000 + round);
    Result<Sandbox> made = not_found();
    Result<UnboundClaim> claim = UnboundClaim::Absent;
    // Each thread writes its own result variable, and both are read after the joins, so the
    // results need no lock.
    std::thread create([&] {
      made = sandboxes().create_sandbox(request(on, fmt::format("r{}", round)), clock.now());
    });
    std::thread remove([&] { claim = sandboxes().claim_unbound_sandbox_instance(on); });
    create.join();
    remove.join();
    ASSERT_TRUE(claim);
    // If the claim wins, the row is marked and the creation is refused; if the creation wins, the
    // claim finds no row. Dropped would mean the row had outlived the creation, so it is accepted
    // in neither branch.
    if (made) {
      // The creation ran first and took the row with it.
      EXPECT_EQ(*claim, UnboundClaim::Absent);
    } else {
      EXPECT_EQ(*claim, UnboundClaim::Claimed);
      EXPECT_EQ(store_text(made), "conflict: instance " + on.to_string() + " is being removed");
    }
  }
}

TEST_F(SandboxPool, ANodesOverrideIsReplacedWholeAndMakesItsRecord) {
  auto made = sandboxes().set_cn_sandbox(node_a, {.enabled = true}, clock.now(), "ops").value();
  EXPECT_EQ(made.server_uuid, node_a);
  EXPECT_TRUE(made.labels_split);  // as a new placement record starts
  // Set directly in the record, as a field outside the override, to show that the second call
  // keeps it.
  store.seed([&](Inner& inner) { inner.compute->cn_placements.at(node_a).cordoned = true; });
  // Not merged; stored unchecked; the rest of the record kept.
  const auto set = sandboxes()
                       .set_cn_sandbox(node_a, {.max_per_node = 0, .reservoir_percent = 2.0F},
                                       clock.now() + 1s, "other")
                       .value();
  // The whole override is compared, so the enabled flag from the first call must be gone.
  EXPECT_EQ(set.sandbox, (CnSandboxOverride{.max_per_node = 0, .reservoir_percent = 2.0F}));
  EXPECT_TRUE(set.cordoned);
  EXPECT_EQ(set.updated_by, "other");
  EXPECT_EQ(set.updated_at, clock.now() + 1s);
  // The returned record has to equal the stored one, so a caller need not read it again.
  store.inspect(
      [&](const Inner& inner) { EXPECT_EQ(inner.compute->cn_placements.at(node_a), set); });
}

}  // namespace
}  // namespace corvel::store::mem
