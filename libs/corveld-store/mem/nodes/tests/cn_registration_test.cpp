// A node's registration through approval and disabling to registering afresh, the auto-approve
// window, and the refusals, which leave everything but the revision stamp as it was.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// NODE and KEY are fixed, so a row seeded by a test and a row made by a call can meet under the
// same id.
const Uuid NODE = Uuid::parse("c0000000-0000-4000-8000-000000000001").value();
const Uuid KEY = Uuid::parse("ae000000-0000-4000-8000-000000000001").value();

// The report carries a `root_shadow` next to the host name, so that a test can see it missing from
// the sysinfo the store keeps.
record::Value sysinfo() {
  return record::from_json(R"({"Hostname":"cn1","root_shadow":"$6$x","rabbitmq":"guest"})").value();
}

// Real randomness: the codes a registration draws must differ from the last ones.
class CnRegistration : public testing::Test {
 protected:
  // Members are initialised in the order they stand: the store takes the clock, and `nodes`
  // further down takes the store, so neither may move above what it uses. The clock moves when a
  // test calls `sleep`, which is why times can be compared for equality.
  ManualClock clock{Time::from_unix(1'700'000'000)};
  MemStore store{clock, random_bytes, {.checked = true}};

  Cn register_node(const Uuid& id = NODE) {
    return nodes.register_cn(id, "cn1", std::nullopt, sysinfo(), clock.now()).value();
  }
  /// Whether the state, the revision stamp apart, is as it was.
  testing::AssertionResult unchanged_but_stamp(const std::function<void()>& run) {
    Inner before = store.snapshot();
    run();
    const Inner after = store.snapshot();
    // The new stamp is copied into the old snapshot, so that one comparison of whole states covers
    // all the rest.
    before.revision_stamp = after.revision_stamp;
    if (after == before) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the state changed";
  }

  ComputeNodeStore& nodes = store.compute_nodes();
};

TEST_F(CnRegistration, ANodeRegistersIsApprovedDisabledAndRegistersAgain) {
  const Cn pending = register_node();
  EXPECT_EQ(pending.state, CnState::Pending);
  ASSERT_TRUE(pending.claim_code);
  EXPECT_EQ(pending.claim_code_expires_at, clock.now() + std::chrono::hours(1));
  EXPECT_EQ(pending.sysinfo.find("root_shadow"), nullptr);
  // Both codes lead back to the same whole record, which shows that what was answered is also what
  // was stored.
  EXPECT_EQ(nodes.get_cn_by_claim_code(*pending.claim_code).value(), pending);
  EXPECT_EQ(nodes.get_cn_by_poll_token(pending.poll_token).value(), pending);
  const std::string stamp = store.snapshot().revision_stamp;
  EXPECT_EQ(stamp.size(), 16U);

  // Registering again draws fresh codes and frees the old ones.
  const Cn again = register_node();
  EXPECT_NE(again.claim_code, pending.claim_code);
  EXPECT_EQ(nodes.get_cn_by_claim_code(*pending.claim_code).value(), std::nullopt);
  EXPECT_EQ(nodes.get_cn_by_poll_token(pending.poll_token).value(), std::nullopt);

  const TicketKey key{};
  const Cn approved = nodes.approve_cn(NODE, KEY, "secret", key, key, key, clock.now()).value();
  EXPECT_EQ(approved.state, CnState::Approved);
  EXPECT_EQ(approved.bound_api_key_id, KEY);
  EXPECT_EQ(approved.claim_code, std::nullopt);
  // Approval takes the claim code away but leaves the poll token working, and the record it leads
  // to holds the credential.
  EXPECT_EQ(nodes.get_cn_by_poll_token(again.poll_token).value()->pending_credential, "secret");
  EXPECT_NE(store.snapshot().revision_stamp, stamp);

  // Disabling ends the node's open metering interval.
  store.seed([&](Inner& inner) {
    // The row is keyed by node and start, and having no `expected_until` is what makes it open.
    inner.ledger->metering_expectations[{NODE, clock.now()}] = {.cn_uuid = NODE,
                                                                .expected_from = clock.now()};
  });
  // Five minutes set the end, 1'700'000'300, apart from the start, 1'700'000'000, and later give
  // `registered_at` something to differ from.
  clock.sleep(std::chrono::minutes(5));
  const Cn disabled = nodes.disable_cn(NODE).value();
  EXPECT_EQ(disabled.pending_credential, std::nullopt);
  // The key stays bound while the node is disabled; it is the next registration that drops it.
  EXPECT_EQ(disabled.bound_api_key_id, KEY);
  store.inspect([&](const Inner& inner) {
    const MeteringCnExpectation& closed = inner.ledger->metering_expectations.begin()->second;
    EXPECT_EQ(closed.expected_until, clock.now());
    EXPECT_EQ(closed.closed_by, MeteringExpectationTransition::CnDisabled);
  });
  // Set before the node registers afresh, to show that the new registration keeps the role while
  // it drops the key.
  nodes.set_cn_role(NODE, CnRole::Edge).value();
  const Cn fresh = register_node();
  EXPECT_EQ(fresh.state, CnState::Pending);
  EXPECT_EQ(fresh.role, CnRole::Edge);
  EXPECT_EQ(fresh.bound_api_key_id, std::nullopt);
  // The clock stands five minutes later than at the first registration, so this equality shows the
  // old time kept and not a new one that happens to match.
  EXPECT_EQ(fresh.registered_at, pending.registered_at);

  nodes.update_cn_status(NODE, record::from_json(R"({"up":true})").value(), clock.now()).value();
  EXPECT_TRUE(nodes.get_cn(NODE).value()->last_status);
  EXPECT_EQ(nodes.list_cns_page(std::nullopt, 10).value().count, 1U);
}

TEST_F(CnRegistration, AnOpenWindowApprovesNewNodesWhileItLasts) {
  store.seed([&](Inner& inner) {
    // Room for one node and an hour to go: what closes this window below is the count, as the
    // clock is not moved.
    inner.compute->auto_approve_window =
        AutoApproveWindow{.expires_at = clock.now() + std::chrono::hours(1), .remaining_count = 1};
  });
  const Cn first = register_node();
  EXPECT_EQ(first.state, CnState::Approved);
  EXPECT_EQ(first.claim_code, std::nullopt);
  // The last place used up removes the window itself, rather than leaving it with a count of 0.
  store.inspect([](const Inner& inner) { EXPECT_FALSE(inner.compute->auto_approve_window); });
  EXPECT_EQ(register_node(Uuid::parse("c0000000-0000-4000-8000-000000000002").value()).state,
            CnState::Pending);
}

TEST_F(CnRegistration, RefusalsChangeNothingButTheStamp) {
  register_node();
  const Uuid approved = Uuid::parse("c0000000-0000-4000-8000-0000000000a1").value();
  const Uuid awaiting = Uuid::parse("c0000000-0000-4000-8000-0000000000a2").value();
  const Uuid setting_up = Uuid::parse("c0000000-0000-4000-8000-0000000000a3").value();
  const Uuid disabled = Uuid::parse("c0000000-0000-4000-8000-0000000000a4").value();
  const Uuid nobody = Uuid::parse("c0000000-0000-4000-8000-0000000000ff").value();
  store.seed([&](Inner& inner) {
    // Seeded straight into the table, since these states are wanted without the calls that lead to
    // them. Each row gets a poll token of its own, and KEY as its bound key, which the approval of
    // the approved node runs into.
    for (const auto& [id, state] :
         std::vector<std::pair<Uuid, CnState>>{{approved, CnState::Approved},
                                               {awaiting, CnState::AwaitingSetup},
                                               {setting_up, CnState::SettingUp},
                                               {disabled, CnState::Disabled}}) {
      (void)inner.compute->cns.put(id, {.server_uuid = id,
                                        .state = state,
                                        .poll_token = id.to_string(),
                                        .bound_api_key_id = KEY});
    }
  });
  const TicketKey key{};
  // `run` is put off until `unchanged_but_stamp` calls it, so that the snapshots lie on both sides
  // of it, and gives text, so that calls with different result types fit one table.
  struct Case {
    std::string what;
    std::function<std::string()> run;
    std::string want;
  };
  // Two approvals are refused differently: the disabled node is `not found` though its row exists,
  // and the approved one is a conflict even though the key offered is the one it already holds.
  const std::vector<Case> cases{
      {"an approved node",
       [&] { return store_text(nodes.register_cn(approved, "h", std::nullopt, {}, clock.now())); },
       "conflict: anonymous registration cannot refresh an approved compute node; use the bound "
       "agent credential"},
      {"a node awaiting setup",
       [&] { return store_text(nodes.register_cn(awaiting, "h", std::nullopt, {}, clock.now())); },
       "conflict: cannot register a compute node still awaiting operator setup"},
      {"a node setting up",
       [&] {
         return store_text(nodes.register_cn(setting_up, "h", std::nullopt, {}, clock.now()));
       },
       "conflict: anonymous registration cannot complete compute-node setup; use the bound agent "
       "credential"},
      {"a disabled node's approval",
       [&] { return store_text(nodes.approve_cn(disabled, KEY, "c", key, key, key, clock.now())); },
       "not found"},
      {"a second key",
       [&] { return store_text(nodes.approve_cn(approved, KEY, "c", key, key, key, clock.now())); },
       "conflict: cn already has a bound api key; disable + re-approve to rotate"},
      {"a missing node", [&] { return store_text(nodes.disable_cn(nobody)); }, "not found"},
      {"a missing node's role", [&] { return store_text(nodes.set_cn_role(nobody, CnRole::Edge)); },
       "not found"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(unchanged_but_stamp([&] { EXPECT_EQ(c.run(), c.want) << c.what; }));
}

}  // namespace
}  // namespace corvel::store::mem
