/*
 * Drives `AggrResource::wait_for_sync` with scripted port listings and a manual clock, so that a
 * wait of seconds takes no real time. Each listing answers one poll, and the tests check the
 * number of polls, the time passed and the exact error text.
 */
#include <gmock/gmock.h>

#include "host-resources/resources/dladm.hpp"

namespace host_resources::resources {
namespace {

using namespace std::chrono_literals;

/// Answers the port states it is given, one listing a look, the last one for ever.
struct Ports : Dladm {
  // Mutable because the overridden query is const yet has to use up its script and count the
  // calls.
  mutable std::vector<PortSync> answers;
  mutable int looks = 0;

  Result<bool> vnic_exists(std::string_view) const override { return false; }
  Result<> vnic_create(std::string_view, std::string_view) const override { return {}; }
  Result<> vnic_delete(std::string_view) const override { return {}; }
  Result<bool> aggr_exists(std::string_view) const override { return false; }
  Result<> aggr_create(std::string_view, std::string_view,
                       const std::vector<std::string>&) const override {
    return {};
  }
  Result<> aggr_delete(std::string_view) const override { return {}; }
  Result<PortSync> aggr_port_sync(std::string_view) const override {
    ++looks;
    // An empty script stands for a failing command, which is how a test provokes a failed look.
    if (answers.empty()) return corvel::fail("dladm show-aggr failed");
    auto answer = answers.front();
    if (answers.size() > 1) answers.erase(answers.begin());
    return answer;
  }
};

struct Aggr : ::testing::Test {
  std::shared_ptr<Ports> ports = std::make_shared<Ports>();
  corvel::ManualClock clock;
  // Declared last, because it is built from `ports` and `clock`, which must exist by then.
  AggrResource aggr{"aggr0", "active", {"e0", "e1"}, ports, &clock};
};

TEST_F(Aggr, WaitsUntilEveryPortIsInSync) {
  // The first look finds e1 out of sync and costs one interval of 1s. The second lists e1 twice,
  // and the false entry ahead of the true one does not hold the wait back.
  ports->answers = {{{"e0", true}, {"e1", false}}, {{"e1", false}, {"e0", true}, {"e1", true}}};
  EXPECT_TRUE(aggr.wait_for_sync(90s, 1s));
  EXPECT_EQ(ports->looks, 2);
  EXPECT_EQ(clock.monotonic(), 1s);
}

TEST_F(Aggr, NamesThePortsStillPendingAtTheDeadline) {
  ports->answers = {{{"e0", true}}};  // e1 is never reported
  // The look at 2s still falls before the 2.5s deadline, so one more follows at 3s. The message
  // gives the limit in whole seconds, hence "2s", and leaves out e0, which was in sync.
  EXPECT_EQ(aggr.wait_for_sync(2500ms, 1s).error().joined(),
            "aggregate aggr0: LACP did not report e1 in sync within 2s; check the switch ports' "
            "LACP configuration");
  EXPECT_EQ(ports->looks, 4);  // at 0, 1, 2 and 3 seconds
}

TEST_F(Aggr, OffWaitsForNothingAndAFailedLookEndsTheWait) {
  const AggrResource off("aggr0", "off", {"e0"}, ports, &clock);
  EXPECT_TRUE(off.wait_for_sync(90s, 1s));
  EXPECT_EQ(ports->looks, 0);
  // Only the lower-case "off" skips the wait: this one does look, and meets the empty script's
  // failure.
  const AggrResource shouting("aggr0", "OFF", {}, ports, &clock);
  EXPECT_EQ(shouting.wait_for_sync(90s, 1s).error().joined(), "dladm show-aggr failed");
  ports->answers = {{}};
  EXPECT_TRUE(shouting.wait_for_sync(90s, 1s));  // no ports: in sync after one look
}

}  // namespace
}  // namespace host_resources::resources
