/*
 * Drives refresh_channel against a scripted HTTP server and a manual clock, so that an hour of
 * waiting costs no real time. The first reply in each script answers the start request and the
 * later ones answer polls. The cases then look at the outcome, the printed text, the time slept
 * and the number of requests. The last test calls the function that judges a state directly.
 */
#include "corveladm/release/channel_refresh.hpp"

#include <gtest/gtest.h>

#include "corvel-admin-client/types/core.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/session.hpp"
#include "support/http_server.hpp"

namespace corveladm::release {
namespace {

using enum admin::OperationState;
using corvel::testing::HttpServer;
using corvel::testing::Reply;

// Has to stay above ANNOUNCED, which is formatted from it: globals of one source file are
// initialised in the order of their definitions.
const auto ID = *Uuid::parse("6a1c2f3e-4b5d-4e6f-8a7b-9c0d1e2f3a4b");

Reply started(bool already_running) {
  return {.status = 202,
          .body = record::to_json(admin::ChannelRefreshStarted{
              .already_running = already_running,
              .channel = "stable",
              .operation_id = ID,
              .upstream_url = "https://up.example/channels/stable.json"})};
}

Reply poll(admin::OperationState state) {
  return {.body = record::to_json(admin::OperationDetail{.state = state})};
}

struct Run {
  Result<> outcome;
  std::string out;
  Duration waited;
  size_t requests;
};

/// The refresh against a server that answers `replies` in turn, on a clock that only moves when
/// the refresh sleeps.
Run refresh(std::vector<Reply> replies, bool no_wait = false) {
  HttpServer server(std::move(replies));
  ManualClock clock;
  ::testing::internal::CaptureStdout();
  // The outcome is kept, not asserted, so that the return below ends the capture of stdout even
  // when the refresh fails.
  auto outcome = refresh_channel(std::nullopt, anonymous_client(server.url()), no_wait, clock);
  return {std::move(outcome), ::testing::internal::GetCapturedStdout(), clock.monotonic(),
          server.requests().size()};
}

const std::string ANNOUNCED = fmt::format(
    "publishing channel stable in-cluster from https://up.example/channels/stable.json "
    "(operation {})\n",
    ID);
const std::string PUBLISHED =
    "channel stable published in-cluster; booter mirrors refresh within ~2 minutes and CNs fetch "
    "from their booter.\n";

TEST(RefreshChannel, ShowsEachNewStateUntilThePublishSucceeds) {
  // A line is printed when the state differs from the one before it, not from all seen so far: the
  // second Pending in a row is silent, while the one after Running shows again. Done does not end
  // the wait, and Succeeded prints the closing message in place of a state line.
  const auto run = refresh({started(false), poll(Pending), poll(Pending), poll(Running),
                            poll(Pending), poll(Done), poll(Succeeded)});
  ASSERT_TRUE(run.outcome) << run.outcome.error().joined();
  EXPECT_EQ(run.out, ANNOUNCED +
                         "  channel publish: pending\n  channel publish: running\n"
                         "  channel publish: pending\n  channel publish: done\n" +
                         PUBLISHED);
  // The sum of all sleeps up to the sixth poll, so a change to the polling interval shows up here.
  EXPECT_EQ(run.waited, 25s);
}

TEST(RefreshChannel, AttachesToARunningPublishAndMayNotWait) {
  const auto attached = refresh({started(true), poll(Succeeded)});
  EXPECT_EQ(attached.out,
            fmt::format("channel stable is already publishing from "
                        "https://up.example/channels/stable.json; attaching to operation {}\n",
                        ID) +
                PUBLISHED);

  const auto returned = refresh({started(false)}, true);
  ASSERT_TRUE(returned.outcome);
  EXPECT_EQ(
      returned.out,
      ANNOUNCED + fmt::format("operation {0}; inspect with: corveladm operation show {0}\n", ID));
  // The start request alone: without waiting, the operation is not polled even once.
  EXPECT_EQ(returned.requests, 1u);
}

TEST(RefreshChannel, GivesUpAnHourAfterTheWaitBegan) {
  // Relies on the server repeating its last reply, so that Done is answered for the whole hour.
  const auto run = refresh({started(false), poll(Done)});
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.outcome.error().message(),
            fmt::format("timed out waiting for channel publish operation {0}; inspect with: "
                        "corveladm operation show {0}",
                        ID));
  EXPECT_EQ(run.waited, 3600s);
  // However many polls the hour holds, the unchanged state is printed once.
  EXPECT_EQ(run.out, ANNOUNCED + "  channel publish: done\n");
}

TEST(RefreshChannel, EndsOnABadEndAndOnAFailedPoll) {
  const auto failed = refresh({started(false), poll(Running), poll(Unwound)});
  ASSERT_FALSE(failed.outcome);
  // The joined text puts the outer context first, so the hint on how to inspect comes before the
  // cause.
  EXPECT_EQ(failed.outcome.error().joined(),
            fmt::format("inspect with: corveladm operation show {}: channel publish operation "
                        "ended unwound",
                        ID));

  const auto lost = refresh({started(false), {.status = 404, .body = R"({"message":"gone"})"}});
  ASSERT_FALSE(lost.outcome);
  EXPECT_TRUE(lost.outcome.error().joined().find("poll the channel publish operation") !=
              std::string::npos);
  // One start and one poll: a 404 to a poll ends the wait at once and is not retried.
  EXPECT_EQ(lost.requests, 2u);
}

TEST(RefreshChannel, AStartOtherThanAcceptedFails) {
  const auto refused = refresh({{.status = 409,
                                 .body = R"({"error_code":"Conflict","message":"busy",)"
                                         R"("request_id":"r-1"})"}});
  ASSERT_FALSE(refused.outcome);
  // Only the status and the message of the error body reach the user; its code and request id are
  // left out.
  EXPECT_EQ(refused.outcome.error().joined(), "the server refused the channel refresh (409): busy");

  // The body is a valid start reply and only the status is changed, so it is the 200 in place of
  // 202 that fails, before anything is announced.
  auto ok = started(false);
  ok.status = 200;
  const auto unexpected = refresh({ok});
  ASSERT_FALSE(unexpected.outcome);
  EXPECT_TRUE(unexpected.outcome.error().joined().find("start the in-cluster channel publish") !=
              std::string::npos);
  EXPECT_EQ(unexpected.out, "");
}

TEST(RefreshOperationComplete, OnlySucceededEndsWell) {
  // Three answers are told apart: true ends the wait, false goes on polling, and an error ends it
  // as failed. Unwinding still polls, while Unwound is already an error.
  EXPECT_EQ(refresh_operation_complete(Succeeded), true);
  for (const auto state : {Pending, Running, Unwinding, Done})
    EXPECT_EQ(refresh_operation_complete(state), false);
  for (const auto state : {Stuck, Failed, Unwound})
    EXPECT_EQ(refresh_operation_complete(state).error().message(),
              fmt::format("channel publish operation ended {}", state));
}

}  // namespace
}  // namespace corveladm::release
