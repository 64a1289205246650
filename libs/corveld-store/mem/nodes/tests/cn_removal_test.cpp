// Removing a node takes every row kept for it and retires its boot records; refusals leave
// everything but the revision stamp as it was.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// `last` has to be two hex digits: they complete the twelve of the uuid's last group, so id("ae")
// ends in 0000000000ae.
Uuid id(std::string_view last) {
  return Uuid::parse(std::string("c0000000-0000-4000-8000-0000000000") + std::string(last)).value();
}

const Uuid NODE = id("01");
const Uuid OTHER = id("02");
const Uuid KEY = id("ae");

class CnRemoval : public testing::Test {
 protected:
  ManualClock clock{Time::from_unix(1'700'000'000)};
  MemStore store{clock, random_bytes, {.checked = true}};
  ComputeNodeStore& nodes = store.compute_nodes();

  // Writes the row directly, so a test can start from any state. The codes are made from the uuid,
  // which keeps them apart between nodes and lets a test look them up; NODE alone is bound to KEY.
  void seed_node(const Uuid& node, CnState state) {
    store.seed([&](Inner& inner) {
      (void)inner.compute->cns.put(
          node, {.server_uuid = node,
                 .state = state,
                 .claim_code = "claim-" + node.to_string(),
                 .poll_token = "poll-" + node.to_string(),
                 .bound_api_key_id = node == NODE ? std::optional<Uuid>(KEY) : std::nullopt});
    });
  }
  testing::AssertionResult unchanged_but_stamp(const std::function<void()>& run) {
    Inner before = store.snapshot();
    run();
    const Inner after = store.snapshot();
    // A stamp that stays is a failure too: even a removal that is refused or finds nothing has to
    // renew it.
    if (after.revision_stamp == before.revision_stamp) {
      return testing::AssertionFailure() << "the stamp stayed";
    }
    // Evens out the one permitted difference, so the comparison covers the rest of the state.
    before.revision_stamp = after.revision_stamp;
    if (after == before) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the state changed";
  }
};

TEST_F(CnRemoval, TakesEverythingOfTheNodeAndRetiresItsBootRecords) {
  seed_node(NODE, CnState::Disabled);
  // OTHER is the control: its VM, its boot record and its own row must still be there afterwards.
  seed_node(OTHER, CnState::Pending);
  const Time t0 = clock.now();
  store.seed([&](Inner& inner) {
    (void)inner.tenancy->api_keys.put(KEY, {.id = KEY, .lookup_id = "lookup", .bound_to_cn = NODE});
    (void)inner.compute->cn_capacities.put(NODE, {.server_uuid = NODE});
    inner.compute->cn_placements[NODE] = {.server_uuid = NODE};
    (void)inner.compute->cn_load_summaries.put(NODE, {.server_uuid = NODE});
    (void)inner.net->cn_nic_tags.put(NODE, {.cn = NODE});
    for (const Uuid& vm : {id("f2"), id("f1")})
      (void)inner.compute->legacy_vms.put(vm, {.vesprix_uuid = vm, .host_cn_uuid = NODE});
    (void)inner.compute->legacy_vms.put(id("f3"),
                                        {.vesprix_uuid = id("f3"), .host_cn_uuid = OTHER});
    // An instance on another node does not hold this one back.
    EXPECT_TRUE(inner.compute->instances.put(
        id("e1"), {.id = id("e1"), .name = (id("e1")).to_string(), .host_cn_uuid = OTHER}));
    // Stored through `store_cn_boot` and not by a plain put, as the checks further down expect
    // `cn_boot_by_server` to be filled.
    const auto boot = [&](std::string mac, BootState state, std::optional<Uuid> server) {
      (void)store_cn_boot(inner, {.mac = std::move(mac), .state = state, .server_uuid = server});
    };
    // Left out of the list given to `delete_cn`: it is to be retired because it names NODE as its
    // server.
    boot("00:00:00:00:00:01", BootState::Enrolled, NODE);
    boot("00:00:00:00:00:02", BootState::Discovered, std::nullopt);  // given in another form
    boot("00:00:00:00:00:03", BootState::Enrolled, OTHER);           // given, but not ours
    boot("00:00:00:00:00:04", BootState::Discovered, std::nullopt);  // not given
    // Both intervals are open and have begun when the node goes at t0 + 2 h, one at t0 and one at
    // t0 + 1 h; the checks expect the earlier to be closed and the later to stay as it is.
    auto& expectations = inner.ledger->metering_expectations;
    expectations[{NODE, t0}] = {.cn_uuid = NODE, .expected_from = t0};
    expectations[{NODE, t0 + std::chrono::hours(1)}] = {
        .cn_uuid = NODE, .expected_from = t0 + std::chrono::hours(1)};
  });
  // Found before the removal, so that finding nothing after it means something.
  EXPECT_EQ(nodes.get_cn_by_poll_token("poll-" + NODE.to_string()).value()->server_uuid, NODE);
  clock.sleep(std::chrono::hours(2));

  // The dashed address has to match the record stored with colons, and text that is no address
  // must not make the removal fail.
  ASSERT_TRUE(nodes.delete_cn(NODE, {"00-00-00-00-00-02", "00:00:00:00:00:03", "not a mac"}));
  EXPECT_EQ(nodes.get_cn(NODE).value(), std::nullopt);
  EXPECT_EQ(nodes.get_cn_by_poll_token("poll-" + NODE.to_string()).value(), std::nullopt);
  EXPECT_EQ(nodes.list_cns(std::nullopt).value().size(), 1U);
  store.inspect([&](const Inner& inner) {
    const ComputeArea& compute = *inner.compute;
    EXPECT_EQ(inner.tenancy->api_keys.find(KEY), nullptr);
    // Index entries are checked beside the rows: one left behind would lead to a row that is gone.
    EXPECT_EQ(inner.tenancy->api_keys.api_key_by_lookup_id.find("lookup"), nullptr);
    EXPECT_EQ(compute.cns.cn_by_claim_code.find("claim-" + NODE.to_string()), nullptr);
    EXPECT_EQ(compute.cn_capacities.find(NODE), nullptr);
    EXPECT_FALSE(compute.cn_placements.contains(NODE));
    EXPECT_EQ(compute.cn_load_summaries.find(NODE), nullptr);
    EXPECT_EQ(inner.net->cn_nic_tags.find(NODE), nullptr);
    EXPECT_EQ(compute.legacy_vms.size(), 1U);
    EXPECT_TRUE(compute.legacy_vms.legacy_vms_by_cn.ids(NODE).empty());
    EXPECT_FALSE(compute.cn_boot_by_server.contains(NODE));
    EXPECT_TRUE(compute.cn_boot_by_server.contains(OTHER));
    // The first is retired through its server, the second through the list; the third is listed
    // but belongs to OTHER, and the fourth is neither listed nor owned.
    const std::vector<std::pair<std::string, BootState>> boots{
        {"00:00:00:00:00:01", BootState::Decommissioned},
        {"00:00:00:00:00:02", BootState::Decommissioned},
        {"00:00:00:00:00:03", BootState::Enrolled},
        {"00:00:00:00:00:04", BootState::Discovered}};
    // `find` is dereferenced, so the records have to be there still: retiring changes the state
    // and erases nothing.
    for (const auto& [mac, state] : boots)
      EXPECT_EQ(compute.cn_boots.find(mac)->state, state) << mac;
    const auto& expectations = inner.ledger->metering_expectations;
    // Unlike the tables above, the ledger keeps the rows of a removed node; the first is merely
    // ended, at t0 + 2 h.
    const MeteringCnExpectation& first = expectations.at({NODE, t0});
    EXPECT_EQ(first.expected_until, clock.now());
    EXPECT_EQ(first.closed_by, MeteringExpectationTransition::CnRemoved);
    EXPECT_FALSE(expectations.at({NODE, t0 + std::chrono::hours(1)}).expected_until);
  });

  // A node that is gone is removed already; the stamp moves all the same.
  EXPECT_TRUE(unchanged_but_stamp([&] { EXPECT_TRUE(nodes.delete_cn(NODE, {})); }));
}

TEST_F(CnRemoval, RefusalsChangeNothingButTheStamp) {
  // One node for each refusal: a1 and a2 are refused for their state, a3 for a placed instance and
  // a4 for a reservation.
  seed_node(id("a1"), CnState::Approved);
  seed_node(id("a2"), CnState::SettingUp);
  seed_node(id("a3"), CnState::AwaitingSetup);
  seed_node(id("a4"), CnState::Pending);
  store.seed([&](Inner& inner) {
    // The approved node's instance: its state is reported first.
    for (const Uuid& node : {id("a1"), id("a3")})
      EXPECT_TRUE(inner.compute->instances.put(
          node, {.id = node, .name = (node).to_string(), .host_cn_uuid = node}));
    (void)inner.compute->cn_reservations.put({id("a4"), id("5a")},
                                             {.server_uuid = id("a4"), .saga_id = id("5a")});
  });
  const std::vector<std::pair<Uuid, std::string>> cases{
      {id("a1"), "conflict: cn is approved; disable it before removing"},
      {id("a2"), "conflict: cn is SettingUp; wait for setup to finish or fail before removing"},
      {id("a3"), "conflict: instances are still placed on this node; delete or migrate them first"},
      {id("a4"), "conflict: a placement reservation is in flight for this node"},
  };
  for (const auto& [node, want] : cases) {
    EXPECT_TRUE(
        unchanged_but_stamp([&] { EXPECT_EQ(store_text(nodes.delete_cn(node, {})), want); }));
  }
}

}  // namespace
}  // namespace corvel::store::mem
