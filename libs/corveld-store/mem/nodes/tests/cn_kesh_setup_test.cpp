// The node agent's side of a setup attempt: the bundle handed over once, the outcome recorded
// once, and the completion and failure fenced by the attempt's epoch. Refusals change nothing
// (a completion's, nothing but the revision stamp).
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Puts nodes into the store already setting up, with no announcement or approval, then makes the
// calls of the node's agent and inspects what they leave. The usual path is bundle, outcome, then
// completion or failure, and each test enters it at the point it needs by editing the seeded
// record. Completion and failure must name the epoch the record carries, so `EPOCH` stands for the
// current attempt and `OTHER_EPOCH` for a superseded one. A call that should change nothing is run
// between two snapshots; a completion that changes nothing else still moves the revision stamp and
// so has its own check.
Uuid id(std::string_view last) {
  return Uuid::parse(std::string("c0000000-0000-4000-8000-0000000000") + std::string(last)).value();
}

const Uuid NODE = id("01");
const Uuid KEY = id("ae");
const Uuid EPOCH = id("e1");
const Uuid OTHER_EPOCH = id("e2");

// Keys differ in their first byte only, which is enough to show a swapped or missing one when they
// are compared.
TicketKey key(uint8_t first) {
  TicketKey key{};
  key[0] = first;
  return key;
}

class CnKeshSetup : public StoreTest {
 protected:
  ComputeNodeStore& nodes = store.compute_nodes();

  /// A node setting up under `EPOCH`, its credential not yet handed over; `edit` changes it
  /// before it is stored.
  void seed_node(const Uuid& node, const std::function<void(Cn&)>& edit = [](Cn&) {}) {
    // Credential, progress, outcome, deadline and epoch all start filled in, so a test that
    // expects them cleared cannot pass just because they were never set.
    Cn cn{.server_uuid = node,
          .state = CnState::SettingUp,
          .registered_at = clock.now(),
          .poll_token = "poll-" + node.to_string(),
          .bound_api_key_id = KEY,
          .pending_credential = "credential",
          .ticket_key_1 = key(1),
          .ticket_key_2 = key(2),
          .ticket_key_3 = key(3),
          .setup_progress = "installing",
          .setup_pi = "pi-20260101T000000Z",
          .setup_outcome = SetupOutcome{.succeeded = true},
          .setup_deadline = clock.now() + std::chrono::minutes(45),
          .setup_epoch = EPOCH};
    // Runs after the defaults are in place, so an edit can clear a field as well as set one.
    edit(cn);
    store.seed([&](Inner& inner) { (void)inner.compute->cns.put(node, cn); });
  }
  // The record names neither a server nor a stamp, so whatever a completion writes into it shows.
  void seed_boot(std::string mac, BootState state) {
    store.seed(
        [&](Inner& inner) { (void)store_cn_boot(inner, {.mac = std::move(mac), .state = state}); });
  }
  // Dereferences the lookup without a check, so the node must be in the store.
  Cn cn(const Uuid& node) { return *nodes.get_cn(node).value(); }

  // Checks two things: that the stamp moved, and that nothing else did. For the second the new
  // stamp is copied into the earlier snapshot, since otherwise the two could never be equal.
  testing::AssertionResult unchanged_but_stamp(const std::function<void()>& run) {
    Inner before = store.snapshot();
    run();
    const Inner after = store.snapshot();
    if (after.revision_stamp == before.revision_stamp) {
      return testing::AssertionFailure() << "the stamp stayed";
    }
    before.revision_stamp = after.revision_stamp;
    if (after == before) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the state changed";
  }
};

TEST_F(CnKeshSetup, TheBundleIsHandedOverOnceAndOnlyToANodeSettingUp) {
  seed_node(NODE);
  const KeshSetupBundle bundle = nodes.consume_kesh_setup_bundle(NODE).value().value();
  EXPECT_EQ(bundle.credential, "credential");
  EXPECT_EQ(bundle.ticket_keys, (std::array{key(1), key(2), key(3)}));
  EXPECT_EQ(nodes.consume_kesh_setup_bundle(NODE).value(), std::nullopt);
  // Only the credential is spent. The ticket keys stay on the record, so it is the missing
  // credential that leaves the second call with nothing to give.
  EXPECT_EQ(cn(NODE).pending_credential, std::nullopt);
  EXPECT_EQ(cn(NODE).ticket_key_2, key(2));

  // Another state has no bundle to give, and gives none.
  for (const CnState state : {CnState::Approved, CnState::AwaitingSetup}) {
    // The record still holds its credential and its three keys, so the state alone decides that
    // nothing is handed over.
    seed_node(id("02"), [&](Cn& cn) { cn.state = state; });
    EXPECT_UNCHANGED(store,
                     EXPECT_EQ(nodes.consume_kesh_setup_bundle(id("02")).value(), std::nullopt));
  }
  // A missing ticket key is a fault of the record, whether or not the credential was taken.
  for (const bool taken : {false, true}) {
    // The keys have to be checked before the credential: in the round with the credential taken,
    // looking at it first would give an empty success and hide the fault.
    seed_node(id("03"), [&](Cn& cn) {
      cn.ticket_key_3.reset();
      if (taken) cn.pending_credential.reset();
    });
    EXPECT_UNCHANGED(store,
                     EXPECT_EQ(store_text(nodes.consume_kesh_setup_bundle(id("03"))),
                               "store backend error: setting-up cn is missing its ticket keys"));
  }
  EXPECT_EQ(store_text(nodes.consume_kesh_setup_bundle(id("ff"))), "not found");
}

TEST_F(CnKeshSetup, TheFirstOutcomeStaysUntilTheAttemptEnds) {
  // The seeded outcome is removed, as otherwise the first report here would already count as a
  // later one and be dropped.
  seed_node(NODE, [](Cn& cn) { cn.setup_outcome.reset(); });
  seed_node(id("02"), [](Cn& cn) { cn.setup_outcome.reset(); });
  EXPECT_EQ(nodes.take_setup_outcome(NODE).value(), std::nullopt);

  const Cn failed =
      nodes.record_setup_outcome(NODE, {.succeeded = false, .detail = "disk"}, clock.now()).value();
  // The progress text follows from the outcome: `install failed` for a failure, `install complete`
  // for a success.
  EXPECT_EQ(failed.setup_progress, "install failed");
  EXPECT_EQ(failed.last_seen, clock.now());
  EXPECT_EQ(
      nodes.record_setup_outcome(id("02"), {.succeeded = true}, clock.now()).value().setup_progress,
      "install complete");

  // A later report is dropped: the record comes back as it was, not seen again.
  clock.sleep(std::chrono::minutes(1));
  // The repeat says the opposite and comes a minute later, so either an overwritten outcome or a
  // moved `last_seen` would make the record differ from `failed`.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(nodes.record_setup_outcome(NODE, {.succeeded = true}, clock.now()).value(),
                       failed));
  // Reading does not use the outcome up, so the second round finds what the first did.
  for (int read = 0; read < 2; ++read)
    EXPECT_EQ(nodes.take_setup_outcome(NODE).value(), failed.setup_outcome);
  // For an unknown node this call gives an empty success, where taking the bundle or recording an
  // outcome gives `not found`.
  EXPECT_EQ(nodes.take_setup_outcome(id("ff")).value(), std::nullopt);
}

TEST_F(CnKeshSetup, CompletionApprovesTheNodeAndBindsOnlyItsEnrollingRecordsOnce) {
  // The default record has no earlier error, so one is set here to see the completion clear it.
  seed_node(NODE, [](Cn& cn) { cn.last_setup_error = "the last attempt's"; });
  seed_boot("00:00:00:00:00:01", BootState::Enrolling);
  seed_boot("00:00:00:00:00:02", BootState::Discovered);
  const Inner before = store.snapshot();
  // Twenty minutes keep the completion's times apart from those of the seeding, and are still
  // inside the 45 minutes of the deadline.
  clock.sleep(std::chrono::minutes(20));

  // Of the five entries one record gets bound. The first finds `00:00:00:00:00:01` despite its
  // dashes, the second is no address, the third has no record, the fourth is only discovered, and
  // the last names the first again. None of the four that bind nothing makes the completion fail.
  const Cn done = nodes
                      .complete_kesh_setup(NODE, clock.now(), EPOCH,
                                           {"00-00-00-00-00-01", "not a mac", "00:00:00:00:00:09",
                                            "00:00:00:00:00:02", "00:00:00:00:00:01"})
                      .value();
  EXPECT_EQ(done.state, CnState::Approved);
  EXPECT_EQ(done.approved_at, clock.now());
  EXPECT_EQ(done.last_seen, clock.now());
  EXPECT_EQ(done.pending_credential, std::nullopt);
  EXPECT_EQ(done.last_setup_error, std::nullopt);
  EXPECT_EQ(done.setup_outcome, std::nullopt);
  EXPECT_EQ(done.setup_progress, std::nullopt);
  EXPECT_EQ(done.setup_deadline, std::nullopt);
  EXPECT_EQ(done.setup_epoch, std::nullopt);
  // The API key, the ticket keys and the stamp outlast the attempt; only what belonged to the
  // attempt itself is cleared.
  EXPECT_EQ(done.bound_api_key_id, KEY);
  EXPECT_EQ(done.ticket_key_1, key(1));
  EXPECT_EQ(done.setup_pi, "pi-20260101T000000Z");
  EXPECT_EQ(cn(NODE), done);
  store.inspect([&](const Inner& inner) {
    const ComputeArea& compute = *inner.compute;
    const BootRecord& bound = *compute.cn_boots.find("00:00:00:00:00:01");
    EXPECT_EQ(bound.state, BootState::Enrolled);
    EXPECT_EQ(bound.server_uuid, NODE);
    // Copied from the node's `setup_pi`, as the boot record was seeded without a stamp.
    EXPECT_EQ(bound.assigned_pi, "pi-20260101T000000Z");
    // The binding is kept in both directions, on the boot record and in the index by server, and
    // the two must agree.
    EXPECT_EQ(compute.cn_boot_by_server.at(NODE), "00:00:00:00:00:01");
    EXPECT_EQ(*compute.cn_boots.find("00:00:00:00:00:02"),
              *before.compute->cn_boots.find("00:00:00:00:00:02"));
    EXPECT_NE(inner.revision_stamp, before.revision_stamp);
  });

  // Completed already, under whatever epoch the repeat names.
  EXPECT_TRUE(unchanged_but_stamp([&] {
    // Once the node is approved the epoch is no longer compared, so an agent that repeats its
    // report succeeds. The call comes with a time an hour later, yet `approved_at` and `last_seen`
    // must stay as they were.
    EXPECT_EQ(nodes.complete_kesh_setup(NODE, clock.now() + std::chrono::hours(1), OTHER_EPOCH, {})
                  .value(),
              done);
  }));
}

TEST_F(CnKeshSetup, TheServerFindsEachOfItsEnrolledRecordsUntilTheLastLeaves) {
  BootRecordStore& boots = store.boot_records();
  seed_node(NODE);
  seed_boot("00:00:00:00:00:01", BootState::Enrolling);
  seed_boot("00:00:00:00:00:02", BootState::Enrolling);
  // Left out of the completion below, so that it is still enrolling and free when the update tries
  // to bind it.
  seed_boot("00:00:00:00:00:03", BootState::Enrolling);
  ASSERT_TRUE(nodes.complete_kesh_setup(NODE, clock.now(), EPOCH,
                                        {"00:00:00:00:00:01", "00:00:00:00:00:02"}));
  // Both records are enrolled to the node but the lookup gives one, here the later of the two
  // addresses passed in.
  EXPECT_EQ(boots.get_cn_boot_by_server(NODE).value().mac, "00:00:00:00:00:02");

  // The record the server finds leaves, and the one still enrolled to it is found.
  ASSERT_TRUE(boots.decommission_cn_boot("00:00:00:00:00:02"));
  EXPECT_EQ(boots.get_cn_boot_by_server(NODE).value().mac, "00:00:00:00:00:01");
  // Coming back does not restore the record's place: the server still finds the one that stayed
  // enrolled.
  ASSERT_TRUE(boots.reactivate_cn_boot("00:00:00:00:00:02"));
  EXPECT_EQ(boots.get_cn_boot_by_server(NODE).value().mac, "00:00:00:00:00:01");
  // A completion may enrol several records to one server, but an update may not add one to a
  // server that already has another.
  EXPECT_EQ(store_text(boots.update_cn_boot("00:00:00:00:00:03", {.server_uuid = NODE})),
            "conflict: server_uuid " + NODE.to_string() + " is already bound to another mac");

  // With the last enrolled record gone the server has no entry left, which is what lets the update
  // below succeed where it was refused before.
  ASSERT_TRUE(boots.decommission_cn_boot("00:00:00:00:00:01"));
  EXPECT_EQ(store_text(boots.get_cn_boot_by_server(NODE)), "not found");
  // Free again, the server binds another record.
  EXPECT_EQ(boots.update_cn_boot("00:00:00:00:00:03", {.server_uuid = NODE}).value().state,
            BootState::Enrolled);
  EXPECT_EQ(boots.get_cn_boot_by_server(NODE).value().mac, "00:00:00:00:00:03");
}

TEST_F(CnKeshSetup, ANodeWithoutAValidStampCompletesWithItsRecordsUnbound) {
  seed_boot("00:00:00:00:00:01", BootState::Enrolling);
  // Three stamps that do not count as valid: none at all, one of 65 characters and one with two
  // dots in a row. Each must cost the node its binding but not its approval.
  const std::vector<std::optional<std::string>> stamps{std::nullopt, std::string(65, 'a'), "pi..1"};
  for (size_t i = 0; i < stamps.size(); ++i) {
    // Gives the ids ending in 10, 11 and 12, a fresh node for each stamp, since a node already
    // approved would succeed without testing anything.
    const Uuid node = id(fmt::format("{:02x}", 0x10 + i));
    seed_node(node, [&](Cn& cn) { cn.setup_pi = stamps[i]; });
    ASSERT_TRUE(nodes.complete_kesh_setup(node, clock.now(), EPOCH, {"00:00:00:00:00:01"})) << i;
    EXPECT_EQ(cn(node).state, CnState::Approved) << i;
  }
  // All three nodes named the same boot record, so finding it still enrolling with an empty index
  // shows that none of them bound it.
  store.inspect([](const Inner& inner) {
    EXPECT_EQ(inner.compute->cn_boots.find("00:00:00:00:00:01")->state, BootState::Enrolling);
    EXPECT_TRUE(inner.compute->cn_boot_by_server.empty());
  });
}

TEST_F(CnKeshSetup, FailureSendsTheNodeBackToAwaitSetupWithItsKeyRevoked) {
  // The seeded record has no approval time, so one is set to see whether the failure keeps it.
  seed_node(NODE, [&](Cn& cn) { cn.approved_at = clock.now(); });
  store.seed([](Inner& inner) {
    (void)inner.tenancy->api_keys.put(KEY, {.id = KEY, .lookup_id = "lookup", .bound_to_cn = NODE});
  });
  const Time approved_at = clock.now();
  // Half an hour separates the approval time, which must stay, from `last_seen`, which must move
  // to the failure.
  clock.sleep(std::chrono::minutes(30));

  const Cn failed =
      nodes.fail_kesh_setup(NODE, "  zpool create failed\n", clock.now(), EPOCH).value();
  EXPECT_EQ(failed.state, CnState::AwaitingSetup);
  // The error is stored exactly as the agent sent it, with its leading spaces and line break.
  EXPECT_EQ(failed.last_setup_error, "  zpool create failed\n");
  EXPECT_EQ(failed.last_seen, clock.now());
  // The approval time and the stamp survive the failure, while the key, the credential and the
  // ticket keys do not.
  EXPECT_EQ(failed.approved_at, approved_at);
  EXPECT_EQ(failed.setup_pi, "pi-20260101T000000Z");
  EXPECT_EQ(failed.bound_api_key_id, std::nullopt);
  EXPECT_EQ(failed.pending_credential, std::nullopt);
  for (const auto& ticket : {failed.ticket_key_1, failed.ticket_key_2, failed.ticket_key_3})
    EXPECT_EQ(ticket, std::nullopt);
  EXPECT_EQ(failed.setup_outcome, std::nullopt);
  EXPECT_EQ(failed.setup_progress, std::nullopt);
  EXPECT_EQ(failed.setup_deadline, std::nullopt);
  EXPECT_EQ(failed.setup_epoch, std::nullopt);
  EXPECT_EQ(cn(NODE), failed);
  store.inspect([](const Inner& inner) {
    // The key must be gone from the lookup index as well as from the table, or the old lookup id
    // would still lead to it.
    EXPECT_EQ(inner.tenancy->api_keys.find(KEY), nullptr);
    EXPECT_EQ(inner.tenancy->api_keys.api_key_by_lookup_id.find("lookup"), nullptr);
  });

  // A node setting up under no epoch fails under none; its key, deleted already, is no error.
  seed_node(id("02"), [](Cn& cn) { cn.setup_epoch.reset(); });
  const Cn unfenced = nodes.fail_kesh_setup(id("02"), "gone", clock.now(), std::nullopt).value();
  EXPECT_EQ(unfenced.state, CnState::AwaitingSetup);
  EXPECT_EQ(unfenced.bound_api_key_id, std::nullopt);
}

TEST_F(CnKeshSetup, RefusalsChangeNothingButACompletionsStamp) {
  // One node for each reason to refuse: `a1` is not setting up yet, `a2` carries `EPOCH`, `a3` is
  // setting up without an epoch and `a4` is already approved.
  seed_node(id("a1"), [](Cn& cn) { cn.state = CnState::AwaitingSetup; });
  seed_node(id("a2"));
  seed_node(id("a3"), [](Cn& cn) { cn.setup_epoch.reset(); });
  seed_node(id("a4"), [](Cn& cn) { cn.state = CnState::Approved; });
  const Uuid nobody = id("ff");
  const auto complete = [&](const Uuid& node, const Uuid& epoch) {
    return store_text(nodes.complete_kesh_setup(node, clock.now(), epoch, {}));
  };
  struct Case {
    std::function<std::string()> run;
    std::string want;
    // Set for the completions alone: they move the stamp even when refused, while a refused
    // failure or outcome must leave the whole state equal.
    bool moves_stamp = false;
  };
  const auto fail = [&](const Uuid& node, std::optional<Uuid> epoch) {
    return store_text(nodes.fail_kesh_setup(node, "why", clock.now(), epoch));
  };
  const auto outcome = [&](const Uuid& node) {
    return store_text(nodes.record_setup_outcome(node, {.succeeded = true}, clock.now()));
  };
  const std::string stale_fail =
      "conflict: stale setup epoch; a superseded attempt cannot fail this node";
  // A missing epoch matches only a missing one: naming none is stale for `a2`, and naming `EPOCH`
  // is stale for `a3`. The approved `a4` is refused a failure and an outcome but has no completion
  // row, because completing it again succeeds. The cases share one store, which works because no
  // refusal changes a node.
  const std::vector<Case> cases{
      {[&] { return complete(nobody, EPOCH); }, "not found", true},
      {[&] { return complete(id("a1"), EPOCH); },
       "conflict: cn is not setting up; cannot complete setup", true},
      {[&] { return complete(id("a2"), OTHER_EPOCH); },
       "conflict: stale setup epoch; a superseded attempt cannot complete this node", true},
      {[&] { return complete(id("a3"), EPOCH); },
       "conflict: stale setup epoch; a superseded attempt cannot complete this node", true},
      {[&] { return fail(nobody, EPOCH); }, "not found"},
      {[&] { return fail(id("a4"), EPOCH); }, "conflict: cn is not setting up; cannot fail setup"},
      {[&] { return fail(id("a2"), OTHER_EPOCH); }, stale_fail},
      {[&] { return fail(id("a2"), std::nullopt); }, stale_fail},
      {[&] { return fail(id("a3"), EPOCH); }, stale_fail},
      {[&] { return outcome(nobody); }, "not found"},
      {[&] { return outcome(id("a4")); },
       "conflict: cn is not setting up; no setup outcome to record"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The call and its comparison are wrapped together so that the helper can take one snapshot
    // before them and one after.
    const auto check = [&] { EXPECT_EQ(cases[i].run(), cases[i].want) << i; };
    if (cases[i].moves_stamp) {
      EXPECT_TRUE(unchanged_but_stamp(check)) << i;
    } else {
      EXPECT_TRUE(unchanged(store, check)) << i;
    }
  }
}

}  // namespace
}  // namespace corvel::store::mem
