// A node's setup approval and factory reset, their refusals (which leave everything but the
// revision stamp as it was), and the node's setters.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// `last` is the final two hex digits of the uuid; one test makes them from a number, 0x10 + 2
// giving "12".
Uuid id(std::string_view last) {
  return Uuid::parse(std::string("c0000000-0000-4000-8000-0000000000") + std::string(last)).value();
}

const Uuid NODE = id("01");
const Uuid KEY = id("ae");

// The keys differ in their first byte, 1, 2 and 3, so that a key stored in another's place can be
// told. Without a host name the grant leaves the node the one it announced.
CnSetupGrant grant(std::optional<std::string> hostname = std::nullopt) {
  TicketKey one{};
  one[0] = 1;
  TicketKey two{};
  two[0] = 2;
  TicketKey three{};
  three[0] = 3;
  return {.api_key_id = KEY,
          .credential = "credential",
          .key_1 = one,
          .key_2 = two,
          .key_3 = three,
          .disk_layout = {.width = 2},
          .hostname = std::move(hostname)};
}

class CnSetup : public testing::Test {
 protected:
  // The time has a part below the second, so a time cut to whole seconds on its way through the
  // store would fail the equalities below.
  ManualClock clock{Time::from_unix(1'700'000'000, 123'456'789)};
  MemStore store{clock, random_bytes, {.checked = true}};
  ComputeNodeStore& nodes = store.compute_nodes();

  // Host name, password hash and console port are set here because a reset has to keep them; the
  // poll token is made from the uuid so that a test can look for it afterwards.
  void seed_node(const Uuid& node, CnState state) {
    store.seed([&](Inner& inner) {
      (void)inner.compute->cns.put(node, {.server_uuid = node,
                                          .hostname = "announced",
                                          .state = state,
                                          .poll_token = "poll-" + node.to_string(),
                                          .root_shadow = "$6$salt$hash",
                                          .console_port = 7001});
    });
  }
  // Replaces the whole policy. An absent `pi` still leaves a policy in place, which is a different
  // case from having none.
  void set_pi(std::optional<std::string> pi) {
    store.seed(
        [&](Inner& inner) { inner.compute->cn_boot_policy = BootPolicy{.enrollment_pi = pi}; });
  }
  testing::AssertionResult unchanged_but_stamp(const std::function<void()>& run) {
    Inner before = store.snapshot();
    run();
    const Inner after = store.snapshot();
    // Even a refused call has to renew the stamp, so one that stays fails the check.
    if (after.revision_stamp == before.revision_stamp) {
      return testing::AssertionFailure() << "the stamp stayed";
    }
    before.revision_stamp = after.revision_stamp;
    if (after == before) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the state changed";
  }
};

TEST_F(CnSetup, ANodeIsApprovedForSetupServesAndIsResetToAwaitSetupAgain) {
  seed_node(NODE, CnState::AwaitingSetup);
  set_pi("pi-20260101T000000Z");
  const Time t = clock.now();
  const Cn approved = nodes.approve_cn_for_setup(NODE, grant(), t).value();
  EXPECT_EQ(approved.state, CnState::SettingUp);
  EXPECT_EQ(approved.approved_at, t);
  // 45 minutes: approved at 1'700'000'000 and a fraction, the node has until 1'700'002'700 and the
  // same fraction.
  EXPECT_EQ(approved.setup_deadline, t + std::chrono::seconds(2700));
  EXPECT_EQ(approved.hostname, "announced");
  EXPECT_EQ(approved.setup_pi, "pi-20260101T000000Z");
  EXPECT_EQ(approved.bound_api_key_id, KEY);
  EXPECT_EQ(approved.pending_credential, "credential");
  EXPECT_EQ((*approved.ticket_key_3)[0], 3);
  EXPECT_EQ(approved.disk_layout->width, 2U);
  // Needed for the comparison with the second approval's epoch, which an absent one would pass
  // without showing anything.
  ASSERT_TRUE(approved.setup_epoch);
  EXPECT_EQ(nodes.get_cn(NODE).value(), approved);

  // A second approval finds it setting up; the first attempt's epoch and deadline stay.
  EXPECT_TRUE(unchanged_but_stamp([&] {
    // The approval is tried with a time an hour later, so a deadline or an approval time renewed
    // by mistake would show up as a changed state.
    EXPECT_EQ(store_text(nodes.approve_cn_for_setup(NODE, grant(), t + std::chrono::hours(1))),
              "conflict: cn is not awaiting setup; cannot approve for setup");
  }));

  // The node served; its key was bound and its boot record enrolled.
  store.seed([&](Inner& inner) {
    inner.compute->cns.in_place().at(NODE).state = CnState::Approved;
    (void)inner.tenancy->api_keys.put(KEY, {.id = KEY, .lookup_id = "lookup", .bound_to_cn = NODE});
    // Both records name NODE and an image and, the address apart, differ in state alone, so what
    // the reset does to them can be put down to the state.
    const auto boot = [&](std::string mac, BootState state) {
      (void)store_cn_boot(
          inner,
          {.mac = std::move(mac), .state = state, .server_uuid = NODE, .assigned_pi = "pi-1"});
    };
    boot("00:00:00:00:00:01", BootState::Enrolled);
    boot("00:00:00:00:00:02", BootState::Enrolling);
    EXPECT_TRUE(inner.compute->instances.put(
        id("e1"), {.id = id("e1"), .name = (id("e1")).to_string(), .host_cn_uuid = id("02")}));
  });
  // Sets the time of the reset apart from t, so that `last_seen` shows which of the two was taken.
  clock.sleep(std::chrono::hours(3));
  const Cn reset =
      nodes.reset_cn_for_setup(NODE, "reinstalled by the operator", clock.now()).value();
  EXPECT_EQ(reset.state, CnState::AwaitingSetup);
  EXPECT_EQ(reset.last_setup_error, "reinstalled by the operator");
  EXPECT_EQ(reset.last_seen, clock.now());
  for (const auto& cleared : {reset.bound_api_key_id, reset.setup_epoch})
    EXPECT_EQ(cleared, std::nullopt);
  EXPECT_EQ(reset.pending_credential, std::nullopt);
  EXPECT_EQ(reset.ticket_key_1, std::nullopt);
  EXPECT_EQ(reset.disk_layout, std::nullopt);
  EXPECT_EQ(reset.setup_pi, std::nullopt);
  EXPECT_EQ(reset.setup_deadline, std::nullopt);
  EXPECT_EQ(reset.approved_at, std::nullopt);
  // These three were there before the approval and outlive the reset, which undoes what the
  // approval granted.
  EXPECT_EQ(reset.hostname, "announced");
  EXPECT_EQ(reset.root_shadow, "$6$salt$hash");
  EXPECT_EQ(reset.console_port, 7001);
  EXPECT_EQ(nodes.get_cn_by_poll_token("poll-" + NODE.to_string()).value(), std::nullopt);
  store.inspect([&](const Inner& inner) {
    // The key is deleted along with its lookup entry, not just unbound from the node.
    EXPECT_EQ(inner.tenancy->api_keys.find(KEY), nullptr);
    EXPECT_EQ(inner.tenancy->api_keys.api_key_by_lookup_id.find("lookup"), nullptr);
    const ComputeArea& compute = *inner.compute;
    // No entry is left for the node, although the second record below still names it as its
    // server.
    EXPECT_FALSE(compute.cn_boot_by_server.contains(NODE));
    // An enrolled record goes back to enrolling and loses its server and image, while one that was
    // enrolling already is left alone.
    const BootRecord& reopened = *compute.cn_boots.find("00:00:00:00:00:01");
    EXPECT_EQ(reopened.state, BootState::Enrolling);
    EXPECT_EQ(reopened.server_uuid, std::nullopt);
    EXPECT_EQ(reopened.assigned_pi, std::nullopt);
    const BootRecord& untouched = *compute.cn_boots.find("00:00:00:00:00:02");
    EXPECT_EQ(untouched.server_uuid, NODE);
    EXPECT_EQ(untouched.assigned_pi, "pi-1");
  });

  // Ready for a new approval, with a new epoch and a new host name.
  const Cn again = nodes.approve_cn_for_setup(NODE, grant("cn7"), clock.now()).value();
  EXPECT_NE(again.setup_epoch, approved.setup_epoch);
  EXPECT_EQ(again.hostname, "cn7");
  EXPECT_EQ(again.approved_at, clock.now());
}

TEST_F(CnSetup, ApprovalPinsOnlyAValidEnrolmentImageAndSaturatesItsDeadline) {
  // What the policy offers and what the approval pins. A name of 65 characters, a leading dash or
  // two dots in a row is passed over, and the approval itself still succeeds.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
      {"pi.1_a-b", "pi.1_a-b"}, {std::string(65, 'a'), std::nullopt}, {"-pi", std::nullopt},
      {"pi..1", std::nullopt},  {std::nullopt, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A new node for each case, ids 10 to 14, as an approved one no longer awaits setup and would
    // be refused.
    const Uuid node = id(fmt::format("{:02x}", 0x10 + i));
    seed_node(node, CnState::AwaitingSetup);
    set_pi(cases[i].first);
    EXPECT_EQ(nodes.approve_cn_for_setup(node, grant(), clock.now()).value().setup_pi,
              cases[i].second)
        << i;
  }
  seed_node(NODE, CnState::AwaitingSetup);
  // No policy at all, where the last case above had one without an image.
  store.seed([](Inner& inner) { inner.compute->cn_boot_policy.reset(); });
  EXPECT_EQ(nodes.approve_cn_for_setup(NODE, grant(), clock.now()).value().setup_pi, std::nullopt);

  // An approval at the end of time keeps the end as its deadline.
  seed_node(id("0f"), CnState::AwaitingSetup);
  // Adding 2700 seconds here would run past the latest time there is, so the sum has to stop at
  // it.
  EXPECT_EQ(nodes.approve_cn_for_setup(id("0f"), grant(), latest_deadline()).value().setup_deadline,
            latest_deadline());
}

TEST_F(CnSetup, RefusalsChangeNothingButTheStamp) {
  seed_node(id("a1"), CnState::Pending);
  seed_node(id("a2"), CnState::SettingUp);
  seed_node(id("a3"), CnState::Approved);
  seed_node(id("a4"), CnState::Disabled);
  seed_node(id("a5"), CnState::SettingUp);
  // The refusals of a reset come in order: the state, then placed instances, then reservations.
  store.seed([&](Inner& inner) {
    // a3 and a5 hold an instance, and a3, a4 and a5 a reservation. So a5 shows that the state is
    // reported ahead of both, a3 that instances come before reservations, and a4 is left with the
    // reservation alone.
    for (const auto& [instance, node] : {std::pair{id("e3"), id("a3")}, {id("e5"), id("a5")}}) {
      EXPECT_TRUE(inner.compute->instances.put(
          instance, {.id = instance, .name = instance.to_string(), .host_cn_uuid = node}));
    }
    for (const Uuid& node : {id("a3"), id("a4"), id("a5")})
      (void)inner.compute->cn_reservations.put({node, id("5a")},
                                               {.server_uuid = node, .saga_id = id("5a")});
  });
  const auto approve = [&](const Uuid& node) {
    return store_text(nodes.approve_cn_for_setup(node, grant(), clock.now()));
  };
  const auto reset = [&](const Uuid& node) {
    return store_text(nodes.reset_cn_for_setup(node, "why", clock.now()));
  };
  struct Case {
    std::function<std::string()> run;
    std::string want;
  };
  const std::vector<Case> cases{
      {[&] { return approve(id("ff")); }, "not found"},
      {[&] { return approve(id("a1")); },
       "conflict: cn is not awaiting setup; cannot approve for setup"},
      {[&] { return reset(id("ff")); }, "not found"},
      {[&] { return reset(id("a1")); },
       "conflict: cn is Pending; only an approved or disabled node can be factory reset"},
      {[&] { return reset(id("a2")); },
       "conflict: cn is SettingUp; only an approved or disabled node can be factory reset"},
      {[&] { return reset(id("a5")); },
       "conflict: cn is SettingUp; only an approved or disabled node can be factory reset"},
      {[&] { return reset(id("a3")); },
       "conflict: instances are still placed on this node; delete or migrate them first"},
      {[&] { return reset(id("a4")); },
       "conflict: a placement reservation is in flight for this node"},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_TRUE(unchanged_but_stamp([&] { EXPECT_EQ(cases[i].run(), cases[i].want) << i; }));

  // The setters refuse an absent node, and work in any state.
  const Uuid nobody = id("ff");
  EXPECT_EQ(store_text(nodes.set_cn_root_password(nobody, "x")), "not found");
  EXPECT_EQ(store_text(nodes.set_cn_console_endpoint(nobody, 1, std::nullopt)), "not found");
  EXPECT_EQ(store_text(nodes.update_cn_last_seen(nobody, clock.now())), "not found");
  // An absent hash clears the seeded one, and a disabled node takes the change.
  EXPECT_EQ(nodes.set_cn_root_password(id("a4"), std::nullopt).value().root_shadow, std::nullopt);
  ASSERT_TRUE(nodes.update_cn_last_seen(id("a4"), clock.now() + std::chrono::hours(1)));
  // Both halves are replaced by one call: the absent port clears the seeded 7001 while a key is
  // put in.
  ASSERT_TRUE(nodes.set_cn_console_endpoint(id("a4"), std::nullopt, TicketKey{}));
  const Cn after = *nodes.get_cn(id("a4")).value();
  EXPECT_EQ(after.last_seen, clock.now() + std::chrono::hours(1));
  EXPECT_EQ(after.console_port, std::nullopt);
  EXPECT_EQ(after.console_key, TicketKey{});
}

}  // namespace
}  // namespace corvel::store::mem
