/*
 * Feeds watch_operation a course of states from a local server, one reply to a poll, and checks
 * the printed lines, the time on a manual clock and the outcome.
 */
#include "corveladm/watch/operation_watch.hpp"

#include <gtest/gtest.h>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/session.hpp"
#include "support/http_server.hpp"

namespace corveladm {
namespace {

using enum admin::OperationState;

TEST(OperationWatch, PrintsEachChangeUntilTheEnd) {
  const auto id = Uuid::random();
  const struct {
    // The states the server reports in turn, and those expected in the output, where a repeated
    // Running appears once.
    std::vector<admin::OperationState> course, printed;
    bool succeeds;
  } cases[] = {
      {{Pending, Running, Running, Succeeded}, {Pending, Running, Succeeded}, true},
      {{Done}, {Done}, true},
      {{Unwinding, Unwound}, {Unwinding, Unwound}, false},
      {{Stuck}, {Stuck}, false},
      {{Failed}, {Failed}, false},
  };

  for (const auto& [course, printed, succeeds] : cases) {
    std::vector<corvel::testing::Reply> replies;
    for (const auto state : course)
      replies.push_back({.body = record::to_json(admin::OperationDetail{.state = state})});
    corvel::testing::HttpServer server(replies);
    ManualClock clock;

    ::testing::internal::CaptureStdout();
    const auto outcome = watch_operation(anonymous_client(server.url()), id, clock);
    const auto line = [&](auto state) { return fmt::format("  operation {}: {}\n", id, state); };
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), join(printed, "", line));
    // The first poll comes at once and the pauses lie between polls, so four states take 6s and a
    // single one takes none.
    EXPECT_EQ(clock.monotonic(), 2s * std::ssize(course) - 2s);

    // An assertion rather than an expectation, since error() below needs an outcome that failed.
    ASSERT_EQ(outcome.has_value(), succeeds);
    if (succeeds) continue;
    EXPECT_EQ(outcome.error().message(),
              fmt::format("operation {0} ended {1}; inspect with: corveladm operation show {0}", id,
                          course.back()));
  }
}

}  // namespace
}  // namespace corveladm
