// A node's heartbeat with its agent's health: the report is kept whatever the node's state, and
// an approved node's ready agent opens one expectation interval, which only other changes end.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/mem/billing/tests/billing_fixture.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;
using Expectations = std::map<std::pair<Uuid, Time>, MeteringCnExpectation>;

class MeteringHeartbeat : public BillingTest {
 protected:
  void seed_node(const Uuid& node, CnState state) {
    store.seed([&](Inner& inner) {
      (void)inner.compute->cns.put(
          node, {.server_uuid = node, .state = state, .poll_token = node.to_string()});
    });
  }
  Result<> beat(const Uuid& node, std::optional<bool> ready, std::string_view status = "{}") {
    std::optional<metering::MeteringAgentHealth> health;
    if (ready) health = metering::MeteringAgentHealth{.ready = *ready, .reported_at = clock.now()};
    return metering().update_cn_status_and_metering(node, record::from_json(status).value(),
                                                    std::move(health), clock.now());
  }
  Expectations expectations() { return store.snapshot().ledger->metering_expectations; }
  std::string stamp() { return store.snapshot().revision_stamp; }
};

TEST_F(MeteringHeartbeat, AnApprovedNodesReadyAgentOpensOneIntervalAtTheHeartbeat) {
  const Uuid node = id(5);
  seed_node(node, CnState::Approved);
  // The neighbours' open intervals, on either side of the node's key, are not the node's.
  const Time t0 = clock.now();
  store.seed([&](Inner& inner) {
    auto& all = inner.ledger->metering_expectations;
    for (const Uuid& other : {id(4), id(6)})
      all[{other, t0 - 1h}] = {.cn_uuid = other, .expected_from = t0 - 1h};
    all[{node, t0 - 3h}] = {.cn_uuid = node,
                            .expected_from = t0 - 3h,
                            .expected_until = t0 - 2h,
                            .closed_by = MeteringExpectationTransition::CnDisabled};
  });

  // Not ready: the report and status are kept, no interval opens.
  ASSERT_TRUE(beat(node, false, R"({"boot_time":1})"));
  Expectations want = expectations();
  EXPECT_EQ(want.size(), 3U);
  const std::string first_stamp = stamp();

  clock.sleep(1min);
  const Time opened = clock.now();
  ASSERT_TRUE(beat(node, true));
  want[{node, opened}] = {.cn_uuid = node,
                          .expected_from = opened,
                          .opened_by = MeteringExpectationTransition::AgentReady};
  EXPECT_EQ(expectations(), want);
  EXPECT_NE(stamp(), first_stamp);
  EXPECT_EQ(stamp().size(), 16U);

  // Ready again, or not ready, the open interval and the stamp stay; the report is replaced.
  const std::string open_stamp = stamp();
  for (const bool ready : {true, false}) {
    clock.sleep(1min);
    ASSERT_TRUE(beat(node, ready));
    EXPECT_EQ(expectations(), want) << ready;
    EXPECT_EQ(stamp(), open_stamp) << ready;
    const auto health = metering().list_metering_agent_health().value();
    ASSERT_EQ(health.size(), 1U);
    EXPECT_EQ(health[0].received_at, clock.now());
    EXPECT_EQ(health[0].health.ready, ready);
  }

  // Without a report only the status moves; the stored report stays.
  clock.sleep(1min);
  const auto kept = metering().list_metering_agent_health().value();
  ASSERT_TRUE(beat(node, std::nullopt, R"({"boot_time":2})"));
  EXPECT_EQ(metering().list_metering_agent_health().value(), kept);
  const Cn cn = *store.compute_nodes().get_cn(node).value();
  EXPECT_EQ(cn.last_seen, clock.now());
  EXPECT_EQ(cn.last_status, record::from_json(R"({"boot_time":2})").value());

  // Once the interval is closed, the next ready heartbeat opens another at its own time.
  store.compute_nodes().disable_cn(node).value();
  store.seed(
      [&](Inner& inner) { inner.compute->cns.in_place().at(node).state = CnState::Approved; });
  clock.sleep(1min);
  ASSERT_TRUE(beat(node, true));
  const Expectations after = expectations();
  ASSERT_TRUE(after.contains({node, clock.now()}));
  EXPECT_EQ(after.at({node, clock.now()}).expected_until, std::nullopt);
  EXPECT_TRUE(after.at({node, opened}).expected_until);
}

TEST_F(MeteringHeartbeat, OnlyAnApprovedNodeOpensAnIntervalAndAnUnknownOneChangesNothing) {
  for (const CnState state :
       {CnState::Pending, CnState::Disabled, CnState::AwaitingSetup, CnState::SettingUp}) {
    const Uuid node = id(10 + static_cast<int>(state));
    seed_node(node, state);
    const std::string before = stamp();
    ASSERT_TRUE(beat(node, true));
    EXPECT_TRUE(expectations().empty()) << cn_state_name(state);
    EXPECT_EQ(stamp(), before) << cn_state_name(state);
  }
  EXPECT_EQ(metering().list_metering_agent_health().value().size(), 4U);
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(beat(id(99), true)), "not found"));
}

}  // namespace
}  // namespace corvel::store::mem
