/*
 * Tests the steps that move a founder control plane to its replacement: checking the new FDB,
 * waiting for the store, waiting for the agent's heartbeat, and tearing down the old corveld. A
 * fixture answers the HTTP requests through a function each test swaps, and records the routes
 * asked. Time comes from a manual clock, so waits of up to 180 seconds cost no real time and their
 * exact length can be asserted. The recorded routes tell a step that retries from one that gives
 * up at once.
 */
#include "corveladm/setup/pivot_steps.hpp"

#include <functional>
#include <mutex>
#include <sstream>

#include <gmock/gmock.h>

#include "corveladm/setup/tests/fake_host.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const Time RESTART = Time::from_civil({2030, 1, 1}, 12);

std::string cluster_status(bool available, bool quorum, int processes) {
  // Doubled braces are literal braces to fmt; the single ones take the values.
  return fmt::format(
      R"({{"available":{},"coordinators_reachable":1,"coordinators_total":1,"data_healthy":true,)"
      R"("data_moving":false,"machines":1,"processes":{},"quorum_reachable":{}}})",
      available, processes, quorum);
}

// Without a time the last_seen key is left out entirely, which stands for a node that has not sent
// a heartbeat. The server_uuid equals the UUID the fixture's sysinfo reports.
std::string cn(std::optional<Time> last_seen) {
  const auto seen = last_seen ? fmt::format(R"("last_seen":"{}",)", last_seen->to_string()) : "";
  return fmt::format(R"({{"hostname":"hn",{}"registered_at":"2030-01-01T00:00:00Z",)"
                     R"("role":"tenant","server_uuid":"{}","state":"approved","sysinfo":{{}}}})",
                     seen, testing::zone_id(5));
}

// An empty raw reply stands for a connection that ends without an HTTP answer. The teardown
// retries this silence, whereas UNAVAILABLE is a real answer with an error status and ends it.
const Reply HUNG_UP{.raw = ""};

Reply registered(const Uuid& zone) {
  return {.body = fmt::format(R"({{"alias":"corvel-corveld","created_at":"2030-01-01T00:00:00Z",)"
                              R"("id":"{}","kind":"corveld","provenance":"genesis",)"
                              R"("updated_at":"2030-01-01T00:00:00Z"}})",
                              zone)};
}
const Reply UNAVAILABLE{.status = 503, .body = R"({"message":"starting","request_id":"r"})"};

/// A control plane whose answers the test writes; it counts what it was asked, by "METHOD path".
/// The server's threads and the test share the answer and the count under one lock: nothing else
/// orders a request's handling before what the test does after its reply.
struct Steps : ::testing::Test {
  std::mutex lock;
  // Empty until answer_with is called, and calling an empty std::function throws, so a test must
  // set an answer before its first request.
  std::function<Reply(const std::string&)> answer;
  std::vector<std::string> asked;
  // Declared after the lock, the answer and the list, because its handler uses them: members are
  // destroyed in reverse order, so the server goes first.
  HttpServer server{[this](const ReceivedRequest& request) {
    std::lock_guard held(lock);
    auto route = fmt::format("{} {}", request.method, request.target);
    asked.push_back(route);
    // The answer runs with the lock held. It must not call routes(), forget() or answer_with(),
    // since std::mutex is not recursive and the thread would block on itself.
    return answer(route);
  }};

  void answer_with(std::function<Reply(const std::string&)> next) {
    std::lock_guard held(lock);
    answer = std::move(next);
  }
  // Returns a copy, so the caller can inspect it without the lock while requests still arrive.
  std::vector<std::string> routes() {
    std::lock_guard held(lock);
    return asked;
  }
  void forget() {
    std::lock_guard held(lock);
    asked.clear();
  }

  testing::FakeHost host;
  ManualClock clock{RESTART};
  std::ostringstream out;
  // Works on the fixture's own host, clock and stream, so a step's waiting shows up in clock and
  // its text in out.
  PivotRun run{.host = host, .bearer = Secret("token"), .clock = clock, .out = out};

  // The steps learn this host's server UUID from sysinfo; a test that wants it missing erases the
  // tool.
  Steps() { host.answer("sysinfo", fmt::format(R"({{"UUID":"{}"}})", testing::zone_id(5))); }
  std::string url() const { return server.url(); }
};

TEST_F(Steps, AResumeNeedsAHealthyClusterOfTwoAndReadsItOnce) {
  struct Case {
    std::string status;
    std::string refusal;  ///< Empty: accepted.
  };
  const Case cases[] = {
      {cluster_status(true, true, 2), ""},
      {cluster_status(true, true, 1), "(available=true, quorum_reachable=true, processes=1)"},
      {cluster_status(true, false, 3), "(available=true, quorum_reachable=false, processes=3)"},
  };
  for (const auto& [status, refusal] : cases) {
    // The lambda holds the loop's status by reference, so it is valid for this pass only; the next
    // answer_with replaces it before another request is made.
    answer_with([&](const std::string&) { return Reply{.body = status}; });
    const auto verified = pivot_verify_replacement_fdb(run, url());
    if (refusal.empty()) {
      EXPECT_TRUE(verified) << status;
    } else {
      EXPECT_EQ(
          verified.error().message(),
          "cannot resume founder pivot: replacement FDB is not joined and healthy " + refusal);
    }
  }

  forget();
  answer_with([](const std::string&) { return UNAVAILABLE; });
  // An error status is not waited out here: the single route below shows that the resume check
  // reads once and stops.
  EXPECT_THAT(pivot_verify_replacement_fdb(run, url()).error().joined(),
              HasSubstr("read FDB status before resuming the founder pivot: "));
  EXPECT_THAT(routes(), ElementsAre("GET /v1/system/fdb/status"));
}

// The body reports an unavailable cluster with no processes, yet the wait ends at time zero: being
// served a reply is the test, not what it says.
TEST_F(Steps, TheStoreIsReadyAtTheFirstServedReadWhateverItSays) {
  answer_with([](const std::string&) { return Reply{.body = cluster_status(false, false, 0)}; });
  ASSERT_TRUE(pivot_await_store_ready(run, url()));
  EXPECT_EQ(clock.monotonic(), Duration::zero());

  // Refused throughout: one read every 2 seconds, the last at 180, and its error is shown.
  forget();
  answer_with([](const std::string&) { return UNAVAILABLE; });
  const auto error = pivot_await_store_ready(run, url()).error();
  EXPECT_THAT(error.message(),
              HasSubstr("replacement corveld never served a store-backed read within 180s (its "
                        "FDB client is likely misconfigured; the founder corveld is still "
                        "intact): "));
  EXPECT_THAT(error.message(), HasSubstr("starting"));
  // Reads at 0, 2, 4 and so on up to 180 seconds make 180 / 2 + 1 = 91.
  EXPECT_EQ(routes().size(), 91u);
  EXPECT_EQ(clock.monotonic(), std::chrono::seconds(180));
}

TEST_F(Steps, TheHandoffWantsAFreshHeartbeatAndThirtySecondsSinceTheRestart) {
  struct Case {
    std::optional<Time> last_seen;
    std::optional<int64_t> done_at;  ///< Seconds after the restart; nothing: the wait ends.
  };
  // Freshness is strict: a heartbeat 1 ms after the restart counts, one at the very instant does
  // not. Even a fresh heartbeat present from the first read has to wait until 30 seconds have
  // passed, so that old claim polls can drain. Stale or missing heartbeats run into the 90-second
  // limit.
  const Case cases[] = {
      {RESTART + std::chrono::seconds(2), 30},
      {RESTART + std::chrono::milliseconds(1), 30},
      {RESTART, std::nullopt},
      {RESTART - std::chrono::seconds(40), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [last_seen, done_at] : cases) {
    // A new clock per case restarts the elapsed time at zero; on a shared one the waits would add
    // up.
    ManualClock fresh{RESTART};
    PivotRun timed{.host = host, .bearer = run.bearer, .clock = fresh, .out = out};
    answer_with([&](const std::string&) { return Reply{.body = cn(last_seen)}; });
    out.str("");
    // The restart is passed as two readings: the wall time to set against last_seen, and the
    // monotonic time for the elapsed seconds.
    const auto handed = await_pivot_agent_handoff(timed, fresh.monotonic(), fresh.now(), url(),
                                                  testing::zone_id(5));
    if (done_at) {
      ASSERT_TRUE(handed) << handed.error().joined();
      EXPECT_EQ(whole_seconds(fresh.monotonic()), *done_at);
      EXPECT_EQ(out.str(), "  replacement corvelagent is heartbeating; old claim polls drained\n");
    } else {
      EXPECT_EQ(handed.error().message(),
                "replacement corvelagent did not finish its handoff within 90s; founder "
                "teardown was not started");
      EXPECT_EQ(whole_seconds(fresh.monotonic()), 90);
    }
  }

  forget();
  answer_with([](const std::string&) {
    return Reply{.status = 404, .body = R"({"message":"no such CN","request_id":"r"})"};
  });
  // A refused read ends the wait at once, as the single route shows, so an unknown node is
  // reported without spending 90 seconds.
  const auto missing =
      await_pivot_agent_handoff(run, clock.monotonic(), clock.now(), url(), testing::zone_id(5));
  EXPECT_THAT(
      missing.error().joined(),
      AllOf(HasSubstr("read founder CN heartbeat after agent restart: "), HasSubstr("no such CN")));
  EXPECT_THAT(routes(),
              ElementsAre(fmt::format("GET /v1/system/hardware/cns/{}", testing::zone_id(5))));
}

TEST_F(Steps, TheTeardownRidesOutASilentSuccessorWithinOneWindow) {
  const corvel::channel::ImageEntry image{.stamp = "corveld-7", .uuid = testing::zone_id(8)};
  Plan plan;
  plan.corveld_ip = "10.0.0.3";
  plan.control_nic_tag = "corvel0";
  const auto founder = testing::zone_id(3);
  const auto register_route = fmt::format("PUT /v1/system/hardware/infra-zones/{}", founder);

  // Silent for the first 20 seconds, then the register passes and the teardown is refused.
  answer_with([&](const std::string& route) {
    if (clock.monotonic() < std::chrono::seconds(20)) return HUNG_UP;
    if (route == register_route) return registered(founder);
    return UNAVAILABLE;
  });
  const auto refused = pivot_teardown_founder_corveld(run, url(), founder, plan, image).error();
  EXPECT_THAT(refused.joined(), HasSubstr("start the founder corveld teardown operation: "));
  // Seven registers meet silence and the eighth, the first at or after 20 seconds, passes. That
  // fits a pause of 3 seconds: attempts at 0, 3 and so on to 18, then 21.
  EXPECT_EQ(std::ranges::count(routes(), register_route), 8);
  EXPECT_EQ(routes().back(),
            fmt::format("POST /v1/system/hardware/infra-zones/{}/teardown", founder));
  // Only the register met silence in this run, so the wording with the certificate restart belongs
  // to that call.
  EXPECT_THAT(out.str(), HasSubstr(fmt::format(
                             "  {} briefly unavailable (its corvel-certs restart is expected "
                             "moments after first boot); retrying\n",
                             url())));

  // A register that needs 170 seconds leaves the teardown 10 of its own.
  forget();
  out.str("");
  ManualClock fresh{RESTART};
  PivotRun timed{.host = host, .bearer = run.bearer, .clock = fresh, .out = out};
  answer_with([&](const std::string& route) {
    if (route == register_route && fresh.monotonic() >= std::chrono::seconds(170))
      return registered(founder);
    return HUNG_UP;
  });
  const auto silent = pivot_teardown_founder_corveld(timed, url(), founder, plan, image).error();
  EXPECT_THAT(silent.joined(), HasSubstr("start the founder corveld teardown operation: "));
  // The two calls share one 180-second window. If the teardown began a window of its own after the
  // register, the end would come near 350 seconds.
  EXPECT_EQ(whole_seconds(fresh.monotonic()), 180);
  EXPECT_THAT(out.str(), HasSubstr(fmt::format("  {} briefly unavailable; retrying\n", url())));

  // An answer with an error status is no silence: no retry.
  forget();
  answer_with([](const std::string&) { return UNAVAILABLE; });
  // The error names the register, and the single request shows that the teardown is not tried once
  // the register is refused.
  EXPECT_THAT(pivot_teardown_founder_corveld(run, url(), founder, plan, image).error().joined(),
              HasSubstr("register the founder corveld ahead of its teardown: "));
  EXPECT_EQ(routes().size(), 1u);

  // A control address that is no IPv4 address, or no server uuid, sends nothing.
  forget();
  plan.corveld_ip = "corveld.lab";
  EXPECT_THAT(pivot_teardown_founder_corveld(run, url(), founder, plan, image).error().joined(),
              HasSubstr("parse the founder corveld control IP"));
  // The plan still holds the bad address, so getting the UUID error also shows that sysinfo is
  // read before the address is parsed.
  host.tools.erase("sysinfo");
  EXPECT_EQ(pivot_teardown_founder_corveld(run, url(), founder, plan, image).error().message(),
            "read this host's server UUID (sysinfo) for the founder teardown");
  EXPECT_TRUE(routes().empty());
}

}  // namespace
}  // namespace corveladm::setup
