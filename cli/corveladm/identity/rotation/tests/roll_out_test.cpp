/*
 * Checks which end roll_out reports, how many rollouts it starts and how long it waits. Each row
 * of a table sets up a FakeRollout, run() passes it to roll_out with a ManualClock and turns the
 * result into text, and the test compares that text, the start count and the clock. Waits of up to
 * an hour pass on the manual clock. The last test instead polls through the real CorveldRollout,
 * against a local HTTP server with canned replies.
 */
#include "corveladm/identity/rotation/roll_out.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "support/http_server.hpp"

namespace corveladm::commands::sso {
namespace {

using enum admin::OperationState;
using corvel::testing::HttpServer;
using corvel::testing::Reply;

// The generation that run() asks for. A row with OURS has that same generation running already,
// and OURS - 1 is a rollout of generation 4 that is in the way.
constexpr uint64_t OURS = 5;

/// A control plane whose every operation is in the same state, or does not exist.
struct FakeRollout final : ConsoleRollout {
  std::optional<admin::RunningConsoleSecretRollout> running;
  std::optional<admin::OperationDetail> detail;
  // Lets the running rollout vanish at the first look at its operation, so that the next plan()
  // says deliverable.
  bool ends_when_viewed = false;
  int started = 0;

  Result<RolloutPlan> plan() override {
    return RolloutPlan{.deliverable = !running, .running = running};
  }
  Result<Uuid> start(const Secret&, uint64_t) override {
    ++started;
    return Uuid::random();
  }
  Result<std::optional<admin::OperationDetail>> operation(Uuid) override {
    if (ends_when_viewed) running.reset();
    return detail;
  }

  /// How the rollout ends: its error, or "delivered".
  std::string run(ManualClock& clock) {
    const auto end = roll_out(*this, clock, {{}, OURS, false, [] { return Result<>(); }});
    return end ? "delivered" : end.error().joined();
  }
};

TEST(RollOut, EndsByWhatTheControlPlaneReports) {
  // With generation 4 running and Succeeded, roll_out sees it end and then starts its own, so
  // started is 1. With generation 5 running, that rollout's success counts as the delivery and
  // started stays 0.
  const struct {
    std::optional<uint64_t> running;
    std::optional<admin::OperationState> state;
    bool ends_when_viewed;
    std::string_view end;
    int started;
    Duration waited;
  } CASES[] = {
      {OURS, Succeeded, true, "delivered", 0, 0s},
      {OURS - 1, Succeeded, true, "delivered", 1, 0s},
      {OURS - 1, Failed, false, "ended but corveld still reports it running", 0, 0s},
      {OURS, {}, false, "never started", 0, 720s},
      {OURS - 1, {}, false, "never started", 0, 720s},
      {{}, {}, false, "corveld no longer has operation", 1, 0s},
      {{}, Done, false, "did not end within 3600s", 1, 3600s},
      {{}, Stuck, false, "ended stuck", 1, 0s},
  };

  for (const auto& each : CASES) {
    SCOPED_TRACE(each.end);
    FakeRollout rollout;
    if (each.running) rollout.running = {.generation = *each.running};
    // A row without a state leaves detail empty, which is how the fake says that the operation
    // does not exist.
    if (each.state) rollout.detail = {.state = *each.state};
    rollout.ends_when_viewed = each.ends_when_viewed;

    ManualClock clock;
    EXPECT_TRUE(rollout.run(clock).contains(each.end));
    EXPECT_EQ(rollout.started, each.started);
    EXPECT_EQ(clock.monotonic(), each.waited);
  }
}

// The fake gives the same failure after each start, so a retried error ends only at the limit of
// three. The error kind counts both at the top level and nested under ActionFailed, while another
// kind ends the run after one start.
TEST(RollOut, RunsThreeTimesAtMostWhileTheZonesChange) {
  const std::pair<std::string_view, int> CASES[] = {
      {R"({"kind": "console_secret_rollout.zones_changed"})", 3},
      {R"({"ActionFailed": {"source_error": {"kind": "console_secret_rollout.zones_changed"}}})",
       3},
      {R"({"kind": "console_secret_rollout.agent_lost"})", 1},
  };

  for (const auto& [error, started] : CASES) {
    FakeRollout rollout;
    rollout.detail = {.state = Unwound,
                      .steps = {{.error = *record::from_json<record::Value>(error),
                                 .status = admin::StepStatus::Failed}}};

    ManualClock clock;
    EXPECT_TRUE(rollout.run(clock).contains("ended unwound")) << error;
    EXPECT_EQ(rollout.started, started) << error;
  }
}

TEST(CorveldRollout, APollRidesOutThreeMinutesOfSilence) {
  ::setenv("CORVELADM_CONFIG_DIR", "/nonexistent", 1);

  const Reply SILENCE{.raw = ""};
  const Reply GONE{.status = 404, .body = R"({"message": "m", "request_id": "r"})"};
  const struct {
    std::vector<Reply> replies;
    bool answered;
    Duration waited;
  } CASES[] = {
      {{SILENCE, SILENCE, GONE}, true, 4s},
      {{SILENCE}, false, 180s},
      {{{.status = 502}}, false, 0s},
  };

  for (const auto& each : CASES) {
    const HttpServer server(each.replies);
    auto corveld = RenewingCorveld::connect({server.url(), "key"});
    ASSERT_TRUE(corveld) << corveld.error().joined();

    ManualClock clock;
    const auto detail = CorveldRollout(*corveld, clock).operation(Uuid::random());
    // This asks whether the poll got an answer, not whether the operation exists: the 404 after
    // two silent replies passes as answered, after 4s. A 502 fails at once, without the patience
    // that silence gets.
    EXPECT_EQ(detail.has_value(), each.answered);
    EXPECT_EQ(clock.monotonic(), each.waited);
  }
}

}  // namespace
}  // namespace corveladm::commands::sso
