// The rows placement reads of a node, the reservations on it, its pick snapshot, and the node
// reads and memory settings of the compute-node family.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/contract/placement_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Sets only the first and last byte. The first marks the kind of thing, such as 0xc0 for nodes,
// 0x5a for sagas and 0x1a for instances, and the last numbers it, so ids of different kinds cannot
// collide.
Uuid id(uint8_t first, uint8_t last) {
  Uuid made;
  made.bytes[0] = first;
  made.bytes[15] = last;
  return made;
}

const Uuid APPROVED = id(0xc0, 1);
const Uuid DISABLED = id(0xc0, 2);
const Uuid PENDING = id(0xc0, 3);
// Never put in the node table. It shows which calls accept a node nobody registered and which
// refuse it.
const Uuid UNREGISTERED = id(0xc0, 9);
const Uuid SAGA = id(0x5a, 1);
const Uuid OTHER_SAGA = id(0x5a, 2);

// Seeds one node in each of three states, plus an instance on two of them. Each test starts from
// this state, because GoogleTest builds a new fixture for every test.
class Placement : public StoreTest {
 protected:
  void SetUp() override {
    // Written straight into the state, so the tests do not depend on the calls that register and
    // approve nodes. The pending node names no state and relies on the default of `Cn`. Its claim
    // code expires one hour from now, which the claim code test counts on.
    store.seed([&](Inner& inner) {
      Cns& cns = inner.compute->cns;
      (void)cns.put(
          APPROVED,
          {.server_uuid = APPROVED, .state = CnState::Approved, .poll_token = "poll-approved"});
      (void)cns.put(
          DISABLED,
          {.server_uuid = DISABLED, .state = CnState::Disabled, .poll_token = "poll-disabled"});
      (void)cns.put(PENDING, {.server_uuid = PENDING,
                              .claim_code = "ABC234",
                              .claim_code_expires_at = clock.now() + std::chrono::hours(1),
                              .poll_token = "poll-pending"});
      (void)inner.compute->instances.put(id(0x1a, 1),
                                         {.id = id(0x1a, 1), .host_cn_uuid = APPROVED});
      (void)inner.compute->instances.put(id(0x1a, 2),
                                         {.id = id(0x1a, 2), .host_cn_uuid = DISABLED});
    });
  }

  // The amounts are fixed because the tests vary only the node and the saga, the two halves of a
  // reservation's key.
  CnReservation reservation(const Uuid& cn, const Uuid& saga) {
    return {.server_uuid = cn, .saga_id = saga, .cpu_units = 200, .ram_mb = 1024};
  }

  // These initialisers run after the base class is built, so `store` already exists when the
  // references are taken.
  PlacementStore& placement = store.placement();
  ComputeNodeStore& nodes = store.compute_nodes();
};

TEST_F(Placement, EditsBuildAFreshRowAndStampIt) {
  // A read of a node without a row gives a fresh one and stores nothing.
  const CnPlacement fresh = placement.get_cn_placement(UNREGISTERED).value();
  // A fresh row counts as split already, since it has no old traits to move.
  EXPECT_TRUE(fresh.labels_split);
  EXPECT_EQ(fresh.updated_at, clock.now());
  // Shows that the read above left no row behind.
  EXPECT_TRUE(placement.list_cn_placements().value().empty());

  // Differs from the clock's time, so a matching `updated_at` proves that the argument was used
  // and not the clock.
  const Time later = clock.now() + std::chrono::minutes(5);
  placement.set_cn_placement_labels(UNREGISTERED, {{"a", "1"}, {"b", "2"}}, later, "ann").value();
  // "a" goes from "1" to "9" while "b" stays, and the stamp passes from ann to bob.
  const CnPlacement merged =
      placement.merge_cn_placement_label(UNREGISTERED, "a", "9", later, "bob").value();
  EXPECT_EQ(merged.labels, (std::map<std::string, std::string>{{"a", "9"}, {"b", "2"}}));
  EXPECT_EQ(merged.updated_by, "bob");
  EXPECT_EQ(merged.updated_at, later);
  // An empty map clears the labels; it does not mean "leave as they are".
  EXPECT_TRUE(
      placement.set_cn_placement_labels(UNREGISTERED, {}, later, "bob").value().labels.empty());

  // Memory settings edit the same row; the overcommit answers what it replaced.
  const auto [none, first] = nodes.set_cn_ram_overcommit(UNREGISTERED, 1.0f, later, "ann").value();
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(first.overprovision_ram, 1.0f);
  // Clearing the setting answers the 1.0 stored just before.
  EXPECT_EQ(nodes.set_cn_ram_overcommit(UNREGISTERED, std::nullopt, later, "ann").value().first,
            1.0f);
  const CnPlacement reservoir =
      nodes.set_cn_reservoir(UNREGISTERED, true, -0.5f, later, "ops").value();
  // A negative percentage is kept as given, and the next call shows that an absent one clears it.
  EXPECT_EQ(reservoir.reservoir_percent, -0.5f);
  EXPECT_EQ(nodes.set_cn_reservoir(UNREGISTERED, true, std::nullopt, later, "ops")
                .value()
                .reservoir_percent,
            std::nullopt);

  // The largest float under 1.0, which pins the limit to exactly 1.0. Infinity and NaN need cases
  // of their own: infinity passes a plain lower bound, and NaN makes every ordered comparison
  // false.
  const float below_one = std::nextafter(1.0f, 0.0f);
  for (const float bad : {below_one, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::nanf("")}) {
    // The approved node has no placement row yet, so a refusal must not leave a fresh one behind
    // either.
    EXPECT_UNCHANGED(store,
                     EXPECT_EQ(store_text(nodes.set_cn_ram_overcommit(APPROVED, bad, later, "ann")),
                               "conflict: RAM overcommit must be finite and at least 1.0, "
                               "or null to inherit the default"));
  }
}

TEST_F(Placement, TraitsAreReplacedWholeAndTheNodesRowsReadAsStored) {
  const Time later = clock.now() + std::chrono::minutes(5);
  placement.set_cn_placement_labels(APPROVED, {{"rack", "r1"}}, later, "ann").value();
  // Stamped one minute after the label edit, so the time and editor checked below can come only
  // from this one.
  const CnPlacement traited =
      placement
          .set_cn_placement_traits(
              APPROVED, {{"gpu", TraitValue{true}}, {"zone", TraitValue{std::string("a")}}},
              later + std::chrono::minutes(1), "bob")
          .value();
  EXPECT_EQ(traited.traits,
            (Traits{{"gpu", TraitValue{true}}, {"zone", TraitValue{std::string("a")}}}));
  // Labels set earlier survive a change of traits, because the edit starts from the stored row.
  EXPECT_EQ(traited.labels, (std::map<std::string, std::string>{{"rack", "r1"}}));
  EXPECT_EQ(traited.updated_at, later + std::chrono::minutes(1));
  EXPECT_EQ(traited.updated_by, "bob");
  // The row an edit returns is the row it stored, stamp included.
  EXPECT_EQ(placement.get_cn_placement(APPROVED).value(), traited);
  // "gpu" and "zone" are gone afterwards: traits are replaced, not merged. The time given is a
  // minute earlier than the stored one and is accepted, as edits do not require time to advance.
  const CnPlacement replaced =
      placement
          .set_cn_placement_traits(APPROVED, {{"ssd", TraitValue{std::string("nvme")}}}, later,
                                   "bob")
          .value();
  EXPECT_EQ(replaced.traits, (Traits{{"ssd", TraitValue{std::string("nvme")}}}));
  EXPECT_TRUE(placement.set_cn_placement_traits(APPROVED, {}, later, "bob").value().traits.empty());
  // A node without a row, registered or not, gets a fresh one.
  const CnPlacement fresh =
      placement.set_cn_placement_traits(UNREGISTERED, {{"gpu", TraitValue{false}}}, later, "ops")
          .value();
  EXPECT_TRUE(fresh.labels_split);
  EXPECT_TRUE(fresh.labels.empty());
  EXPECT_EQ(placement.get_cn_placement(UNREGISTERED).value(), fresh);

  // Capacities and load summaries are read back as they were put, each under its node.
  EXPECT_TRUE(placement.list_cn_capacities().value().empty());
  placement.put_cn_capacity({.server_uuid = APPROVED, .cpu_cores_physical = 8}).value();
  // Capacity rows are taken for an unregistered node too; the node table is not consulted.
  placement.put_cn_capacity({.server_uuid = UNREGISTERED, .cpu_cores_physical = 4}).value();
  // Collected in a map so that the comparison does not depend on the order of the listing.
  std::map<Uuid, uint32_t> cores;
  for (const CnCapacity& row : placement.list_cn_capacities().value())
    cores[row.server_uuid] = row.cpu_cores_physical;
  EXPECT_EQ(cores, (std::map<Uuid, uint32_t>{{APPROVED, 8}, {UNREGISTERED, 4}}));

  EXPECT_EQ(placement.get_cn_load_summary(APPROVED).value(), std::nullopt);
  placement.put_cn_load_summary({.server_uuid = APPROVED, .cpu_p95_5m = 0.5f}).value();
  EXPECT_EQ(placement.get_cn_load_summary(APPROVED).value()->cpu_p95_5m, 0.5f);
  // A summary put for one node does not show up under another.
  EXPECT_EQ(placement.get_cn_load_summary(DISABLED).value(), std::nullopt);
}

TEST_F(Placement, ASplitMovesLegacyTraitsOnce) {
  // A row stored before labels existed: a text trait that is also a label, a boolean, a list.
  CnPlacement legacy = CnPlacement::fresh(APPROVED, clock.now(), "old");
  // `fresh` marks a row as split, so the flag has to be taken back for the row to look old.
  legacy.labels_split = false;
  legacy.traits = {{"image-build", TraitValue::String{"yes"}},
                   {"ssd", TraitValue::Bool{true}},
                   {"zones", TraitValue::List{"a"}}};
  legacy.labels = {{"image-build", "true"}};
  store.seed([&](Inner& inner) { inner.compute->cn_placements.emplace(APPROVED, legacy); });

  // A node without a row has nothing to split, and the call must not create a row for it; the last
  // line of this test counts the rows.
  EXPECT_EQ(placement.split_cn_placement_labels(UNREGISTERED, {"ssd"}, clock.now()).value(),
            std::nullopt);
  const Time later = clock.now() + std::chrono::hours(1);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // For "image-build" the label "true" wins over the trait "yes". The boolean "ssd" becomes the
  // text "true". The list "zones" was asked for as well but is not moved, so it is missing from
  // the answer.
  EXPECT_EQ(
      placement.split_cn_placement_labels(APPROVED, {"image-build", "ssd", "zones"}, later).value(),
      (Pairs{{"image-build", "true"}, {"ssd", "true"}}));
  const CnPlacement split = placement.get_cn_placement(APPROVED).value();
  // Only "zones" is left of the three traits.
  EXPECT_EQ(split.traits.size(), 1U);
  EXPECT_EQ(split.updated_at, later);
  // The split moves the time but names no editor, so "old" stays.
  EXPECT_EQ(split.updated_by, "old");
  // The row is marked as split by now, so a second call answers empty and does not even stamp the
  // time.
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(placement.split_cn_placement_labels(APPROVED, {}, later).value(), std::nullopt));
  EXPECT_TRUE(placement.list_cn_placements().value().size() == 1);
}

TEST_F(Placement, RefusalsLeaveTheStateAsItWas) {
  const Uuid silo = store.tenancy().create_silo({.name = "acme"}).value().id;
  // A second silo that does not hold the tenant, for the case where both pins exist but disagree.
  const Uuid other = store.tenancy().create_silo({.name = "other"}).value().id;
  const Uuid tenant = store.tenancy().create_tenant(silo, {.name = "team"}).value().id;
  // Has to be held before the cases run, as the duplicate case repeats exactly this reservation.
  // The release case names the other saga and so finds none.
  placement.reserve_cn_capacity(reservation(APPROVED, SAGA)).value();
  const Uuid nobody = id(0x7e, 0xff);
  // Builds a row on the approved node with both pins set, so that only the pairing of tenant and
  // silo decides the outcome.
  auto pinned = [&](const Uuid& tenant_id, const Uuid& silo_id) {
    CnPlacement row = CnPlacement::fresh(APPROVED, clock.now(), "ann");
    row.pinned_tenant_uuid = tenant_id;
    row.pinned_silo_uuid = silo_id;
    return row;
  };

  struct Case {
    // `what` labels a failing case, `run` delays the call until the loop can watch the state
    // around it, and `want` is the full error text.
    std::string what;
    std::function<std::string()> run;
    std::string want;
  };
  const std::vector<Case> cases{
      {"a node not registered",
       [&] { return store_text(placement.reserve_cn_capacity(reservation(UNREGISTERED, SAGA))); },
       "not found"},
      {"a disabled node",
       [&] { return store_text(placement.reserve_cn_capacity(reservation(DISABLED, SAGA))); },
       fmt::format("conflict: cn {} is Disabled, not approved; cannot reserve capacity", DISABLED)},
      {"a pending node",
       [&] { return store_text(placement.reserve_cn_capacity(reservation(PENDING, SAGA))); },
       fmt::format("conflict: cn {} is Pending, not approved; cannot reserve capacity", PENDING)},
      {"a saga's second reservation",
       [&] { return store_text(placement.reserve_cn_capacity(reservation(APPROVED, SAGA))); },
       fmt::format("already exists: cn-reservation/{}/{} already exists", APPROVED, SAGA)},
      {"a release of none",
       [&] { return store_text(placement.release_cn_reservation(APPROVED, OTHER_SAGA)); },
       "not found"},
      {"a pinned tenant not stored",
       [&] { return store_text(placement.put_cn_placement(pinned(nobody, silo))); },
       fmt::format("pin conflict: pinned tenant {} not found", nobody)},
      {"a pinned tenant of another silo",
       [&] { return store_text(placement.put_cn_placement(pinned(tenant, other))); },
       fmt::format("pin conflict: pinned tenant {} lives in silo {} but pinned silo is {}", tenant,
                   silo, other)},
  };
  for (const Case& c : cases) EXPECT_UNCHANGED(store, EXPECT_EQ(c.run(), c.want) << c.what);

  // A tenant pin alone is not looked up; a provenance never comes in through a whole write.
  CnPlacement alone = pinned(nobody, silo);
  // With no silo pinned there is nothing to compare the tenant with, so even an id that is not
  // stored is accepted.
  alone.pinned_silo_uuid.reset();
  alone.fault_domain_provenance = CnFaultDomainProvenance{CnFaultDomainProvenance::Unknown{}};
  placement.put_cn_placement(alone).value();
  EXPECT_EQ(placement.get_cn_placement(APPROVED).value().fault_domain_provenance, std::nullopt);
  // The matching pair goes through, which shows that the refusals above came from the mismatch and
  // not from pinning both.
  placement.put_cn_placement(pinned(tenant, silo)).value();
}

TEST_F(Placement, ThePickSnapshotReadsTheNodeAndWhatIsHeldOnIt) {
  EXPECT_EQ(placement.get_cn_pick_snapshot(UNREGISTERED).value(), std::nullopt);
  placement.reserve_cn_capacity(reservation(APPROVED, SAGA)).value();
  // Two sagas may hold the same node at once, since the saga is part of the key.
  placement.reserve_cn_capacity(reservation(APPROVED, OTHER_SAGA)).value();
  placement.put_cn_capacity({.server_uuid = APPROVED, .cpu_cores_physical = 16}).value();
  placement.put_cn_load_summary({.server_uuid = APPROVED, .samples_5m = 3}).value();
  // A summary for another node, so that reading the wrong row would give 4 samples instead of 3.
  placement.put_cn_load_summary({.server_uuid = DISABLED, .samples_5m = 4}).value();

  // The first `value()` unwraps the result, the second the optional inside it, which is filled
  // because the node is registered.
  const CnPickSnapshot snapshot = placement.get_cn_pick_snapshot(APPROVED).value().value();
  EXPECT_EQ(snapshot.cn.server_uuid, APPROVED);
  EXPECT_EQ(snapshot.capacity->cpu_cores_physical, 16U);
  EXPECT_TRUE(snapshot.placement.labels_split);  // fresh, and not stored
  EXPECT_EQ(snapshot.reservations.size(), 2U);
  EXPECT_EQ(snapshot.load_summary->samples_5m, 3U);
  // An assertion that stops the test, because `front()` on an empty vector is undefined. One
  // instance is expected: the other seeded one sits on the disabled node.
  ASSERT_EQ(snapshot.instances.size(), 1U);
  EXPECT_EQ(snapshot.instances.front().id, id(0x1a, 1));
  EXPECT_EQ(snapshot.taken_at, clock.now());
  // The snapshot's placement row was made for the answer only, so the table is still empty.
  EXPECT_TRUE(placement.list_cn_placements().value().empty());

  EXPECT_EQ(placement.list_cn_reservations(std::nullopt).value().size(), 2U);
  EXPECT_TRUE(placement.list_cn_reservations(DISABLED).value().empty());
  placement.release_cn_reservation(APPROVED, SAGA).value();
  // Only the named saga's reservation went; the other one on the same node is still held.
  EXPECT_EQ(placement.list_cn_reservations(APPROVED).value().size(), 1U);
  EXPECT_EQ(placement.list_cn_load_summaries().value().size(), 2U);
  EXPECT_EQ(placement.get_cn_capacity(DISABLED).value(), std::nullopt);
}

TEST_F(Placement, ClaimCodesResolveWhilePendingAndUnexpired) {
  EXPECT_EQ(nodes.get_cn_by_claim_code("ABC234").value()->server_uuid, PENDING);
  // The code is matched exactly as stored. Lower case or an added dash finds nothing, so a caller
  // has to normalise what a person typed before asking.
  EXPECT_EQ(nodes.get_cn_by_claim_code("abc234").value(), std::nullopt);
  EXPECT_EQ(nodes.get_cn_by_claim_code("ABC-234").value(), std::nullopt);
  // Stops one nanosecond short of the expiry, where the code still resolves. One nanosecond later
  // the clock equals the expiry and it does not: the expiry itself is already outside.
  clock.sleep(std::chrono::hours(1) - std::chrono::nanoseconds(1));
  EXPECT_TRUE(nodes.get_cn_by_claim_code("ABC234").value());
  clock.sleep(std::chrono::nanoseconds(1));
  EXPECT_EQ(nodes.get_cn_by_claim_code("ABC234").value(), std::nullopt);

  // An approved node keeps no open code; a poll token resolves in every state.
  store.seed([](Inner& inner) {
    (void)inner.compute->cns.modify(PENDING, [](Cn& cn) {
      // Only the state and the expiry change. The code's text stays on the node, and the lookup
      // below still must not find it.
      cn.state = CnState::Approved;
      cn.claim_code_expires_at.reset();
    });
  });
  EXPECT_EQ(nodes.get_cn_by_claim_code("ABC234").value(), std::nullopt);
  EXPECT_EQ(nodes.get_cn_by_poll_token("poll-disabled").value()->server_uuid, DISABLED);
  EXPECT_EQ(nodes.get_cn_by_poll_token("poll-none").value(), std::nullopt);
  // Two, because the node approved just above now counts beside the one seeded as approved.
  // Without a state the listing covers all three nodes.
  EXPECT_EQ(nodes.list_cns(CnState::Approved).value().size(), 2U);
  EXPECT_EQ(nodes.list_cns(std::nullopt).value().size(), 3U);
  // An unknown node is an empty answer here, not an error.
  EXPECT_EQ(nodes.get_cn(UNREGISTERED).value(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store::mem
