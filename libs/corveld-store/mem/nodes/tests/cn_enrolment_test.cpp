// A node from its announcement over the boot bus through setup, service, a reinstall whose setup
// its agent drives to completion, and disabling to its removal, which leaves nothing of it; the
// admission of unknown nodes, and the spending rule of the windows.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/contract/metering_store.hpp"
#include "corveld-store/contract/placement_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Drives the store through its interfaces under a manual clock, so times can be compared exactly.
// The first test takes one node through its whole life and ends by comparing areas of the store
// with a snapshot from before the announcement; each step builds on the state left by the one
// before, so the order matters. The second shows when an unknown node costs a slot of the
// enrolment window, and the third runs the auto-approve window through a table of counts and
// times. The fixture's helpers fill in the arguments the tests do not care about.
const Uuid NODE = Uuid::parse("c0000000-0000-4000-8000-000000000001").value();
const Uuid KEY = Uuid::parse("ae000000-0000-4000-8000-000000000001").value();
const Uuid KEY_2 = Uuid::parse("ae000000-0000-4000-8000-000000000002").value();
const Uuid SAGA = Uuid::parse("5a000000-0000-4000-8000-000000000001").value();

// The `rabbitmq` boot parameter is there to be dropped: the first test must not find it in the
// announced record. The name goes into the JSON unescaped, so it must hold no quote or backslash.
record::Value sysinfo(std::string_view hostname) {
  return record::from_json(std::string(R"({"Hostname":")") + std::string(hostname) +
                           R"(","Boot Parameters":{"rabbitmq":"guest","console":"ttyb"}})")
      .value();
}

class CnEnrolment : public testing::Test {
 protected:
  // Members are initialised in the order they are declared: the store is built with the clock, and
  // `nodes` refers to what the store returns, so neither can move up.
  ManualClock clock{Time::from_unix(1'700'000'000)};
  MemStore store{clock, random_bytes, {.checked = true}};
  ComputeNodeStore& nodes = store.compute_nodes();

  // A refusal of a known node is an error, while an unknown node that is not admitted is a success
  // with an empty optional. Callers therefore unwrap twice to reach the record.
  Result<std::optional<Cn>> announce(const Uuid& node, std::string hostname,
                                     std::optional<Ipv4Addr> ip = std::nullopt) {
    return nodes.announce_cn_via_kesh(node, hostname, ip, sysinfo(hostname), clock.now());
  }
  // Works on `NODE` alone. The console port 7001 is looked for in the record once a refresh is
  // accepted.
  Result<Cn> refresh(std::string hostname) {
    return nodes.refresh_cn_registration(
        NODE, {.hostname = hostname, .sysinfo = sysinfo(hostname), .console_port = 7001},
        clock.now());
  }
  /// The API key that a setup approval binds to the node, made by its caller beforehand.
  void seed_key(const Uuid& key) {
    // The key is written straight into the tenancy area. Its lookup id is made from its own id, so
    // `KEY` and `KEY_2` never share one.
    store.seed([&](Inner& inner) {
      (void)inner.tenancy->api_keys.put(
          key, {.id = key, .lookup_id = "lookup-" + key.to_string(), .bound_to_cn = NODE});
    });
  }
};

TEST_F(CnEnrolment, ANodeIsAnnouncedSetUpServesIsReinstalledAndIsRemovedWithoutATrace) {
  // The node netboots first: one of its NICs is admitted to enrol, the other only discovered.
  BootRecordStore& boots = store.boot_records();
  const std::string pi = "pi-20260101T000000Z";
  // The stamp stored here turns up again as the second attempt's `setup_pi` and as the bound
  // record's `assigned_pi`, though no later call passes it.
  boots.put_cn_boot_policy({.enrollment_pi = pi}).value();
  for (const std::string_view mac : {"00:00:5e:00:53:01", "00:00:5e:00:53:02"})
    boots.report_cn_boot_discovered(mac, {}, clock.now()).value();
  boots.authorize_cn_boot("00:00:5e:00:53:01").value();
  // Taken after the policy and the discovered NICs are stored but before the node exists. The end
  // of the test compares with this, so setup that should outlast the node belongs above this line.
  const Inner before = store.snapshot();
  const Time start = clock.now();

  const Ipv4Addr ip = Ipv4Addr::parse("10.0.0.5").value();
  const Cn announced = announce(NODE, "kesh-1", ip).value().value();
  EXPECT_EQ(announced.state, CnState::AwaitingSetup);
  EXPECT_EQ(announced.sysinfo.find("Boot Parameters")->find("rabbitmq"), nullptr);
  EXPECT_EQ(nodes.get_cn_by_poll_token(announced.poll_token).value(), announced);
  // Awaiting setup, a later announcement takes the new name and clears the address.
  const Cn again = announce(NODE, "kesh-2").value().value();
  EXPECT_EQ(again.hostname, "kesh-2");
  EXPECT_EQ(again.admin_ip, std::nullopt);
  // The refresh is tried at three points: refused while awaiting setup, refused again after the
  // approval until the credential is taken, and accepted after that.
  EXPECT_EQ(store_text(refresh("cn1")),
            "conflict: authenticated registration refresh requires approved or setting_up state, "
            "got AwaitingSetup");

  seed_key(KEY);
  // Kept for two later checks: the refresh must leave `approved_at` as it is here, and the second
  // attempt must refuse this attempt's epoch.
  const Cn setting_up =
      nodes.approve_cn_for_setup(NODE, {.api_key_id = KEY, .credential = "secret"}, clock.now())
          .value();
  EXPECT_EQ(store_text(refresh("cn1")),
            "conflict: cannot refresh a compute node whose setup credential has not been consumed");
  // The token outlives the handover: asking again with it succeeds with nothing inside, whereas a
  // token no node holds is an error.
  EXPECT_EQ(nodes.consume_cn_pending_credential(announced.poll_token).value(), "secret");
  EXPECT_EQ(nodes.consume_cn_pending_credential(announced.poll_token).value(), std::nullopt);
  EXPECT_EQ(store_text(nodes.consume_cn_pending_credential("no such token")), "not found");

  // The stamp is read before the refresh that ends the setup, since that refresh must move it.
  const std::string stamp = store.snapshot().revision_stamp;
  // Ten minutes pass so that an approval time rewritten by the refresh would differ from the one
  // kept above.
  clock.sleep(std::chrono::minutes(10));
  const Cn approved = refresh("cn1").value();
  EXPECT_EQ(approved.state, CnState::Approved);
  EXPECT_EQ(approved.approved_at, setting_up.approved_at);
  EXPECT_EQ(approved.setup_epoch, std::nullopt);
  EXPECT_EQ(approved.setup_deadline, std::nullopt);
  EXPECT_EQ(approved.console_port, 7001);
  EXPECT_NE(store.snapshot().revision_stamp, stamp);
  // Serving, an announcement refreshes what the node reports but keeps its name.
  const Cn served = announce(NODE, "renamed").value().value();
  EXPECT_EQ(served.hostname, "cn1");
  EXPECT_EQ(served.last_seen, clock.now());
  // The removal is refused twice on the way, here for the node's state and later, once it is
  // disabled, for the reservation still held on it.
  EXPECT_EQ(store_text(nodes.delete_cn(NODE, {})),
            "conflict: cn is approved; disable it before removing");

  // Reinstalled, the node's agent takes its bundle over the boot bus, reports its install and
  // completes the second attempt, which binds the NIC admitted to enrol.
  nodes.reset_cn_for_setup(NODE, "reinstall", clock.now()).value();
  seed_key(KEY_2);
  TicketKey ticket{};
  // A first byte of 7 tells this key from a zeroed one, so the check of the bundle cannot pass on
  // a key that was never copied.
  ticket[0] = 7;
  const Cn second = nodes
                        .approve_cn_for_setup(NODE,
                                              {.api_key_id = KEY_2,
                                               .credential = "secret-2",
                                               .key_1 = ticket,
                                               .key_2 = ticket,
                                               .key_3 = ticket},
                                              clock.now())
                        .value();
  // The grant names no stamp, so this one comes from the boot policy.
  EXPECT_EQ(second.setup_pi, pi);
  const KeshSetupBundle bundle = nodes.consume_kesh_setup_bundle(NODE).value().value();
  EXPECT_EQ(bundle.credential, "secret-2");
  EXPECT_EQ(bundle.ticket_keys[2], ticket);
  EXPECT_EQ(nodes.consume_kesh_setup_bundle(NODE).value(), std::nullopt);
  nodes.record_setup_outcome(NODE, {.succeeded = true}, clock.now()).value();
  EXPECT_EQ(nodes.take_setup_outcome(NODE).value(), SetupOutcome{.succeeded = true});
  // The node is setting up and would accept its current epoch. The first attempt's epoch is
  // refused all the same, so a late report from that attempt cannot finish this one.
  EXPECT_EQ(store_text(nodes.complete_kesh_setup(NODE, clock.now(), *setting_up.setup_epoch, {})),
            "conflict: stale setup epoch; a superseded attempt cannot complete this node");
  clock.sleep(std::chrono::minutes(20));
  // The first address is in upper case with dashes, yet it must find the record kept under
  // `00:00:5e:00:53:01`. The second is listed too but was only discovered, so it stays unbound.
  const std::vector<std::string> macs{"00-00-5E-00-53-01", "00:00:5e:00:53:02"};
  const Cn completed =
      nodes.complete_kesh_setup(NODE, clock.now(), *second.setup_epoch, macs).value();
  EXPECT_EQ(completed.state, CnState::Approved);
  EXPECT_EQ(completed.bound_api_key_id, KEY_2);
  // Taking the outcome earlier left it on the record; the completion is what clears it.
  EXPECT_EQ(nodes.take_setup_outcome(NODE).value(), std::nullopt);
  const BootRecord bound = boots.get_cn_boot_by_server(NODE).value();
  EXPECT_EQ(bound.mac, "00:00:5e:00:53:01");
  EXPECT_EQ(bound.assigned_pi, pi);
  EXPECT_EQ(boots.get_cn_boot("00:00:5e:00:53:02").value().state, BootState::Discovered);

  // It serves: its agent is ready to meter, placement knows it and a saga reserves on it.
  MeteringStore& metering = store.metering();
  metering::MeteringAgentHealth ready{.ready = true};
  metering.update_cn_status_and_metering(NODE, record::Value{}, ready, clock.now()).value();
  // The clock has not moved since the report, so this is exactly the start expected of the
  // metering interval.
  const Time metered_from = clock.now();
  PlacementStore& placement = store.placement();
  // The capacity, labels and load summary are left for the removal to clear. The reservation has
  // to be released by hand first, because the removal is refused while it stands.
  placement.put_cn_capacity({.server_uuid = NODE, .ram_total_mb = 65536}).value();
  placement.set_cn_placement_labels(NODE, {{"rack", "r1"}}, clock.now(), "operator").value();
  placement.put_cn_load_summary({.server_uuid = NODE}).value();
  placement.reserve_cn_capacity({.server_uuid = NODE, .saga_id = SAGA, .ram_mb = 1024}).value();

  // The hour gives the metered interval a length, and the minute after the disabling sets the
  // refused announcement apart from it.
  clock.sleep(std::chrono::hours(1));
  nodes.disable_cn(NODE).value();
  clock.sleep(std::chrono::minutes(1));
  EXPECT_EQ(store_text(announce(NODE, "cn1")),
            "conflict: cn is disabled; operator must re-enable before it can enroll");
  // Still the completion's time, over an hour old: neither the disabling nor the refused
  // announcement counts as having seen the node.
  EXPECT_EQ(nodes.get_cn(NODE).value()->last_seen, completed.last_seen);
  EXPECT_EQ(store_text(nodes.delete_cn(NODE, macs)),
            "conflict: a placement reservation is in flight for this node");
  placement.release_cn_reservation(NODE, SAGA).value();
  ASSERT_TRUE(nodes.delete_cn(NODE, macs));
  EXPECT_EQ(nodes.get_cn(NODE).value(), std::nullopt);
  EXPECT_EQ(nodes.get_cn_by_poll_token(announced.poll_token).value(), std::nullopt);

  // Nothing of the node is left but its retired boot records and the interval it metered: every
  // other area is as it was before the node was announced, its indexes with it.
  Inner after = store.snapshot();
  ASSERT_TRUE(after.check());
  for (const BootRecord& record : boots.list_cn_boots().value())
    EXPECT_EQ(record.state, BootState::Decommissioned) << record.mac;
  // The boot records are meant to differ, being retired rather than deleted, so the old ones are
  // put back before the compute areas are compared. Without this the comparison would fail on them
  // alone.
  after.compute->cn_boots = before.compute->cn_boots;
  EXPECT_TRUE(*after.compute == *before.compute);
  EXPECT_TRUE(*after.net == *before.net);
  EXPECT_TRUE(*after.tenancy == *before.tenancy);
  const std::vector<MeteringCnExpectation> metered =
      metering.list_metering_expectations(start, clock.now()).value();
  ASSERT_EQ(metered.size(), 1U);
  EXPECT_EQ(metered[0].expected_from, metered_from);
  // The interval was closed by the disabling, and the removal that followed did not change the
  // reason.
  EXPECT_EQ(metered[0].closed_by, MeteringExpectationTransition::CnDisabled);
}

// The policy is asked before the window. While it admits nodes the count stays at 1; with
// `auto_enroll` off the window is the only way in, so `second` uses up the 1 and `third` gets an
// empty success and leaves no record.
TEST_F(CnEnrolment, AnUnknownNodeIsAdmittedByThePolicyOrTheKeshWindow) {
  const Uuid second = Uuid::parse("c0000000-0000-4000-8000-000000000002").value();
  const Uuid third = Uuid::parse("c0000000-0000-4000-8000-000000000003").value();
  const KeshEnrollWindow one{.expires_at = clock.now() + std::chrono::hours(1),
                             .remaining_count = 1,
                             .opened_by = "operator"};
  // With no policy stored nodes enrol on their own; an open window keeps its count.
  nodes.open_kesh_enroll_window(one).value();
  EXPECT_TRUE(announce(NODE, "a").value());
  EXPECT_EQ(nodes.get_kesh_enroll_window().value(), one);

  store.seed(
      [](Inner& inner) { inner.compute->cn_boot_policy = BootPolicy{.auto_enroll = false}; });
  EXPECT_TRUE(announce(second, "b").value());  // spends the last slot, closing the window
  EXPECT_EQ(nodes.get_kesh_enroll_window().value(), std::nullopt);
  EXPECT_EQ(announce(third, "c").value(), std::nullopt);
  EXPECT_EQ(nodes.get_cn(third).value(), std::nullopt);
}

TEST_F(CnEnrolment, AWindowGrantsSlotsWhileItLastsAndIsClosedBySpending) {
  const Time end = clock.now() + std::chrono::hours(1);
  // `grants` lists the verdict expected of each call in turn, all made at the same time `at`;
  // `open_after` tells whether a window is still stored after the last of them.
  struct Case {
    std::string what;
    std::optional<uint64_t> count;
    Time at;
    std::vector<bool> grants;
    bool open_after;
  };
  // With a count of 2 the first grant leaves 1, the second closes the window and the third call
  // finds none. The end is exclusive: a nanosecond before it a slot is granted, at it even a
  // window without a count refuses. A count of zero grants nothing and is closed by the first try.
  const std::vector<Case> cases{
      {"a count of two", 2, clock.now(), {true, true, false}, false},
      {"a count of zero", 0, clock.now(), {false}, false},
      {"no count", std::nullopt, clock.now(), {true, true, true}, true},
      {"a nanosecond before the end", 1, end - std::chrono::nanoseconds(1), {true}, false},
      {"at the end", std::nullopt, end, {false}, false},
  };
  for (const Case& c : cases) {
    const AutoApproveWindow window{.expires_at = end, .remaining_count = c.count};
    // Opening replaces what the case before left behind, so the cases do not depend on their
    // order.
    nodes.open_auto_approve_window(window).value();
    for (const bool grant : c.grants)
      EXPECT_EQ(nodes.try_consume_auto_approve_slot(c.at).value(), grant) << c.what;
    EXPECT_EQ(nodes.get_auto_approve_window().value().has_value(), c.open_after) << c.what;
    // A window without a count has nothing to use up, so three grants must leave it equal to the
    // one opened.
    if (c.open_after) EXPECT_EQ(nodes.get_auto_approve_window().value(), window) << c.what;
  }
  // Reading never closes an expired window; closing twice succeeds.
  nodes.open_auto_approve_window({.expires_at = clock.now()}).value();
  // The window ended at the moment it was opened, so it is two hours past its end when it is read.
  clock.sleep(std::chrono::hours(2));
  EXPECT_TRUE(nodes.get_auto_approve_window().value());
  ASSERT_TRUE(nodes.close_auto_approve_window());
  ASSERT_TRUE(nodes.close_auto_approve_window());
  // No enrolment window was opened in this test, and closing it succeeds all the same.
  ASSERT_TRUE(nodes.close_kesh_enroll_window());
  EXPECT_EQ(nodes.get_auto_approve_window().value(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store::mem
