/*
 * Drives the wait for an operation from a script of replies and a manual clock, so that twenty
 * minutes of polling take no real time. Each poll notes the time on the clock and takes the next
 * reply, which lets the tests check the pace as well as the printed lines. They cover the ways the
 * wait ends: success, another terminal state, the deadline, and an error that cannot be ridden
 * out. A refused token is renewed in between.
 */
#include "corveladm/setup/await_operation.hpp"

#include <deque>
#include <sstream>
#include <variant>

#include <gmock/gmock.h>

#include "corvel-client-core/error.hpp"

namespace corveladm::setup {
namespace {

using enum admin::OperationState;
using client::ApiCallError;

// The kind and the status decide how the wait reacts: a 401 reply leads to a renewal, while a
// transport failure, which has no status, is polled again.
Error call_error(ApiCallError::Kind kind, int status = 0) {
  return Error::of(ApiCallError{.kind = kind, .service = "corvel-admin-client", .status = status},
                   fmt::format("call failed ({})", status));
}
const Error REFUSED = call_error(ApiCallError::Kind::ErrorReply, 401);
const Error UNREACHABLE = call_error(ApiCallError::Kind::Transport);

/// Answers from a script; its last answer stands for ever.
struct ScriptedSource : OperationSource {
  std::deque<Result<admin::OperationState>> replies;
  std::deque<Result<bool>> renewals;
  ManualClock* clock = nullptr;
  std::vector<int64_t> polled_at;  ///< Seconds on the clock.
  int renewed = 0;

  Result<admin::OperationState> state(const Uuid&) override {
    polled_at.push_back(whole_seconds(clock->monotonic()));
    auto reply = replies.front();
    // The last reply is never popped, so front() stays valid however long the polling lasts. A
    // script must therefore begin with at least one reply.
    if (replies.size() > 1) replies.pop_front();
    return reply;
  }
  Result<bool> renew() override {
    ++renewed;
    auto renewal = renewals.front();
    if (renewals.size() > 1) renewals.pop_front();
    return renewal;
  }
};

struct Await : ::testing::Test {
  ManualClock clock;
  ScriptedSource source;
  std::ostringstream out;
  const Uuid id = Uuid::parse("0b0b0b0b-0000-4000-8000-000000000001").take();

  Await() { source.clock = &clock; }
  Result<> wait(std::initializer_list<Result<admin::OperationState>> replies) {
    source.replies = replies;
    return await_pivot_operation(source, id, "grow", clock, out);
  }
};

TEST_F(Await, ShowsEachChangeOnceAndGoesOnPastDone) {
  ASSERT_TRUE(wait({Pending, Pending, Running, Done, Succeeded}));
  EXPECT_EQ(out.str(),
            "    grow: pending\n    grow: running\n    grow: done\n    grow: succeeded\n");
  // The first poll comes at once and the others two seconds apart. The second Pending costs a poll
  // but prints nothing, and Done does not end the wait.
  EXPECT_EQ(source.polled_at, (std::vector<int64_t>{0, 2, 4, 6, 8}));
}

TEST_F(Await, NamesTheEndAndTheCommandThatShowsIt) {
  EXPECT_EQ(wait({Running, Unwound}).error().message(),
            "grow ended unwound; inspect with: corveladm operation show "
            "0b0b0b0b-0000-4000-8000-000000000001");
  // Running repeats without end here, so it is the deadline that stops the wait.
  EXPECT_EQ(wait({Running}).error().message(),
            "grow did not reach a terminal state within 1200s; inspect with: corveladm operation "
            "show 0b0b0b0b-0000-4000-8000-000000000001");
}

TEST_F(Await, RidesOutAnOutageUntilTheDeadlineOnly) {
  ASSERT_TRUE(wait({UNREACHABLE, UNREACHABLE, Succeeded}));
  EXPECT_EQ(out.str(), "    grow: succeeded\n");

  // When the deadline passes during an outage, the last call's error is returned in place of the
  // message about the missing terminal state.
  const auto error = wait({UNREACHABLE}).error();
  EXPECT_THAT(error.chain(), ::testing::ElementsAre("poll the grow operation", "call failed (0)"));
  EXPECT_GE(whole_seconds(clock.monotonic()), 1200);
}

TEST_F(Await, RenewsARefusedTokenAtOnceAndStopsWhenRenewalGivesNothingNew) {
  source.renewals = {true};
  ASSERT_TRUE(wait({Running, REFUSED, Succeeded}));
  EXPECT_EQ(out.str(),
            "    grow: running\n    grow: operator token renewed mid-poll\n    grow: succeeded\n");
  // The third poll shares second 2 with the refused one: after a renewal there is no pause.
  EXPECT_EQ(source.polled_at, (std::vector<int64_t>{0, 2, 2}));

  // The refusal repeats. The first renewal gives a new token, which is refused as well; the second
  // gives nothing new, so the 401 itself is returned after two renewals.
  source.renewals = {true, false};
  source.renewed = 0;
  EXPECT_THAT(wait({REFUSED}).error().chain(),
              ::testing::ElementsAre("poll the grow operation", "call failed (401)"));
  EXPECT_EQ(source.renewed, 2);

  // A renewal that fails is reported as its own error, unlike one that merely gives nothing new.
  source.renewals = {fail("no stored session to renew the operator token from")};
  EXPECT_EQ(wait({REFUSED}).error().joined(),
            "renew the operator token while polling the grow operation: no stored session to "
            "renew the operator token from");

  // The script's renewal would still fail, so this message shows that a 404 leads to no renewal.
  EXPECT_THAT(wait({call_error(ApiCallError::Kind::ErrorReply, 404)}).error().message(),
              "poll the grow operation");
}

}  // namespace
}  // namespace corveladm::setup
