// A node from its announcement over the boot bus through setup, service and disabling to its
// removal, the admission of unknown nodes, and the spending rule of the windows.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

const Uuid NODE = Uuid::parse("c0000000-0000-4000-8000-000000000001").value();
const Uuid KEY = Uuid::parse("ae000000-0000-4000-8000-000000000001").value();

record::Value sysinfo(std::string_view hostname) {
  return record::from_json(std::string(R"({"Hostname":")") + std::string(hostname) +
                           R"(","Boot Parameters":{"rabbitmq":"guest","console":"ttyb"}})")
      .value();
}

class CnEnrolment : public testing::Test {
 protected:
  ManualClock clock{Time::from_unix(1'700'000'000)};
  MemStore store{clock, random_bytes, {.checked = true}};
  ComputeNodeStore& nodes = store.compute_nodes();

  Result<std::optional<Cn>> announce(const Uuid& node, std::string hostname,
                                     std::optional<Ipv4Addr> ip = std::nullopt) {
    return nodes.announce_cn_via_kesh(node, hostname, ip, sysinfo(hostname), clock.now());
  }
  Result<Cn> refresh(std::string hostname) {
    return nodes.refresh_cn_registration(
        NODE, {.hostname = hostname, .sysinfo = sysinfo(hostname), .console_port = 7001},
        clock.now());
  }
};

TEST_F(CnEnrolment, ANodeIsAnnouncedSetUpServesAndIsRemoved) {
  const Ipv4Addr ip = Ipv4Addr::parse("10.0.0.5").value();
  const Cn announced = announce(NODE, "kesh-1", ip).value().value();
  EXPECT_EQ(announced.state, CnState::AwaitingSetup);
  EXPECT_EQ(announced.sysinfo.find("Boot Parameters")->find("rabbitmq"), nullptr);
  EXPECT_EQ(nodes.get_cn_by_poll_token(announced.poll_token).value(), announced);
  // Awaiting setup, a later announcement takes the new name and clears the address.
  const Cn again = announce(NODE, "kesh-2").value().value();
  EXPECT_EQ(again.hostname, "kesh-2");
  EXPECT_EQ(again.admin_ip, std::nullopt);
  EXPECT_EQ(store_text(refresh("cn1")),
            "conflict: authenticated registration refresh requires approved or setting_up state, "
            "got AwaitingSetup");

  const Cn setting_up =
      nodes.approve_cn_for_setup(NODE, {.api_key_id = KEY, .credential = "secret"}, clock.now())
          .value();
  EXPECT_EQ(store_text(refresh("cn1")),
            "conflict: cannot refresh a compute node whose setup credential has not been consumed");
  EXPECT_EQ(nodes.consume_cn_pending_credential(announced.poll_token).value(), "secret");
  EXPECT_EQ(nodes.consume_cn_pending_credential(announced.poll_token).value(), std::nullopt);
  EXPECT_EQ(store_text(nodes.consume_cn_pending_credential("no such token")), "not found");

  const std::string stamp = store.snapshot().revision_stamp;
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
  EXPECT_EQ(store_text(nodes.delete_cn(NODE, {})),
            "conflict: cn is approved; disable it before removing");

  nodes.disable_cn(NODE).value();
  clock.sleep(std::chrono::minutes(1));
  EXPECT_EQ(store_text(announce(NODE, "cn1")),
            "conflict: cn is disabled; operator must re-enable before it can enroll");
  EXPECT_EQ(nodes.get_cn(NODE).value()->last_seen, served.last_seen);
  ASSERT_TRUE(nodes.delete_cn(NODE, {}));
  EXPECT_EQ(nodes.get_cn(NODE).value(), std::nullopt);
  EXPECT_EQ(nodes.get_cn_by_poll_token(announced.poll_token).value(), std::nullopt);
}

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
  struct Case {
    std::string what;
    std::optional<uint64_t> count;
    Time at;
    std::vector<bool> grants;
    bool open_after;
  };
  const std::vector<Case> cases{
      {"a count of two", 2, clock.now(), {true, true, false}, false},
      {"a count of zero", 0, clock.now(), {false}, false},
      {"no count", std::nullopt, clock.now(), {true, true, true}, true},
      {"a nanosecond before the end", 1, end - std::chrono::nanoseconds(1), {true}, false},
      {"at the end", std::nullopt, end, {false}, false},
  };
  for (const Case& c : cases) {
    const AutoApproveWindow window{.expires_at = end, .remaining_count = c.count};
    nodes.open_auto_approve_window(window).value();
    for (const bool grant : c.grants)
      EXPECT_EQ(nodes.try_consume_auto_approve_slot(c.at).value(), grant) << c.what;
    EXPECT_EQ(nodes.get_auto_approve_window().value().has_value(), c.open_after) << c.what;
    if (c.open_after) EXPECT_EQ(nodes.get_auto_approve_window().value(), window) << c.what;
  }
  // Reading never closes an expired window; closing twice succeeds.
  nodes.open_auto_approve_window({.expires_at = clock.now()}).value();
  clock.sleep(std::chrono::hours(2));
  EXPECT_TRUE(nodes.get_auto_approve_window().value());
  ASSERT_TRUE(nodes.close_auto_approve_window());
  ASSERT_TRUE(nodes.close_auto_approve_window());
  ASSERT_TRUE(nodes.close_kesh_enroll_window());
  EXPECT_EQ(nodes.get_auto_approve_window().value(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store::mem
