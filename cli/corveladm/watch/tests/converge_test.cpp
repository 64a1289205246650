/*
 * Runs the whole watch against a local HTTP server and a manual clock, so that twenty minutes of
 * polling pass without real waiting. The watch helper answers the first read, counts the wakes,
 * and gives later polls a reply chosen by the time on the clock. It returns the error, the printed
 * text and the time taken, which the tests compare exactly. Since polls fall on even seconds from
 * 2s on, a time also tells which poll ended the watch.
 */
#include "corveladm/watch/converge.hpp"

#include <cstdlib>

#include <gmock/gmock.h>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-base/file.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/session.hpp"
#include "support/http_server.hpp"

namespace corveladm::intent {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using State = admin::ConvergeStepState;

Reply status(std::vector<admin::ConvergeStepView> steps, std::optional<std::string> idle = {}) {
  return {.body = record::to_json(
              admin::ConvergeStatusView{.enabled = true, .idle_reason = idle, .steps = steps})};
}

Reply refusal(int code) {
  return {.status = code, .body = R"({"message":"no","request_id":"r"})"};
}

// Has no revision, so it ends the watch for any revision, and the closing line prints "?" in its
// place.
const Reply CONVERGED{.body = R"({"enabled":true,"converged":true,"steps":[]})"};
// Converged, but for revision 6 while the helper waits for 7, so it must not end the watch.
const Reply CONVERGED_EARLIER{.body =
                                  R"({"enabled":true,"converged":true,"revision":6,"steps":[]})"};
// The watch takes this as a transport failure, the one kind of failed read, besides a refused
// credential, that it can ride out.
const Reply HANG_UP{.raw = ""};

// What one run left behind; error is empty if the watch converged.
struct Watched {
  std::string error;
  std::string out;
  Duration took;
};

/// Runs the watch for revision 7 against a server that gives `answer(time)` to each poll after the
/// wake.
Watched watch(const std::function<Reply(Duration)>& answer, const Reply& first = status({}),
              const ChannelPublisher& publish = {}, int* wakes = nullptr) {
  ManualClock clock;
  // A POST is the wake. Any other request is a read of the status.
  HttpServer server([&](const ReceivedRequest& request) {
    if (request.method == "POST") {
      if (wakes) ++*wakes;
      return Reply{.status = 204};
    }
    // The clock still stands at zero for the read that checks whether the reconciler is enabled.
    // The watch pauses before its first poll, so polls see 2s or later.
    return clock.monotonic() == 0s ? first : answer(clock.monotonic());
  });

  ::testing::internal::CaptureStdout();
  const auto outcome = watch_converge(anonymous_client(server.url()), clock, 7, publish);
  return {outcome ? "" : outcome.error().joined(), ::testing::internal::GetCapturedStdout(),
          clock.monotonic()};
}

TEST(ConvergeWatch, GivesUpTwentyMinutesAfterTheLastChange) {
  const auto watched = watch([](Duration time) {
    return status({{.name = "zones", .state = State::NotApplicable},
                   {.detail = time < 1000s ? "no quorum" : "no disk",
                    .name = "fdb",
                    .state = State::Blocked}});
  });

  // The detail changes at the poll at 1000s and is printed, which restarts the stall time. At
  // 2200s exactly 1200s have passed, which is not yet a stall; the next poll, at 2202s, gives up.
  EXPECT_EQ(watched.took, 1000s + 1202s);
  EXPECT_EQ(watched.error,
            "converge made no progress for 20m; first unconverged step: fdb: blocked — no disk — "
            "converge is re-entrant, fix the cause and re-run");
  EXPECT_EQ(watched.out,
            "  reconciler woken; watching its step log\n"
            "  zones              not_applicable\n"
            "  fdb                blocked — no quorum\n"
            "  fdb                blocked — no disk\n");
}

TEST(ConvergeWatch, SaysWhyItStopped) {
  const struct {
    Reply reply;
    Duration took;
    std::string error;
  } cases[] = {
      {status({}), 1202s, "first unconverged step: no step reported — "},
      {status({}, "not leader"), 1204s, "first unconverged step: reconciler idle: not leader — "},
      {CONVERGED_EARLIER, 1202s, "first unconverged step: no pass toward revision 7 reported — "},
      {HANG_UP, 1202s, " is not answering: "},
      {refusal(500), 2s, "read the converge status; convergence continues server-side; "},
      {{.body = "{"}, 2s, "read the converge status; convergence continues server-side; "},
  };
  for (const auto& each : cases) {
    const auto watched = watch([&](Duration) { return each.reply; });
    EXPECT_THAT(watched.error, HasSubstr(each.error));
    EXPECT_EQ(watched.took, each.took) << each.error;
  }

  // The answer function is empty and would throw if called, so this also shows that a disabled
  // reconciler is not polled.
  const auto disabled = watch({}, {.body = R"({"enabled":false,"converged":true,"steps":[]})"});
  EXPECT_THAT(disabled.error, StartsWith("the intent reconciler is disabled"));
}

TEST(ConvergeWatch, RidesOutARestartAndRepeatsAnIdleReasonThatReturns) {
  const std::vector<Reply> replies{status({}, "busy"), HANG_UP,  status({}, "busy"), status({}),
                                   status({}, "busy"), CONVERGED};
  // The poll at 2s takes reply 0 and the one at 12s takes reply 5, which converges. A further poll
  // would make at() throw.
  const auto watched = watch([&](Duration time) { return replies.at(time / 2s - 1); });

  EXPECT_EQ(watched.error, "");
  // The reason is printed at 2s and not at 6s, as the failed read between them does not clear it.
  // The status at 8s has none, so it is printed again at 10s.
  EXPECT_EQ(watched.out,
            "  reconciler woken; watching its step log\n"
            "  reconciler idle: busy\n"
            "  reconciler idle: busy\n"
            "\n== converge complete: intent revision ? at fixed point ==\n");
}

TEST(ConvergeWatch, RenewsARefusedTokenOnlyOnce) {
  // An empty configuration directory keeps the session of whoever runs the tests out of the
  // result. It has to last through both runs.
  const auto no_config = TempDir::create();
  ::setenv("CORVELADM_CONFIG_DIR", no_config->path().c_str(), 1);
  ::setenv("CORVELADM_API_KEY", "revoked", 1);
  const auto refused = watch([](Duration) { return refusal(403); });

  ::unsetenv("CORVELADM_API_KEY");
  ::unsetenv("CORVELADM_ACCESS_TOKEN");
  const auto signed_out = watch([](Duration) { return refusal(401); });
  ::unsetenv("CORVELADM_CONFIG_DIR");

  // The refusal at 2s leads to a renewal, and the one at 4s ends the watch.
  EXPECT_EQ(refused.took, 4s);
  EXPECT_THAT(refused.error, HasSubstr(" refused the operator credential while watching converge"));
  EXPECT_THAT(signed_out.error, StartsWith("renew the operator token while watching converge; "));
}

TEST(ConvergeWatch, PublishesTheChannelOnceWhenTheReconcilerCannot) {
  // The detail changes at 6s, after the publication at 2s, so the step is printed again while
  // still blocked.
  const auto blocked = [](Duration time) {
    if (time >= 10s) return CONVERGED;
    return status({{.detail = time < 6s ? "image dir" : "still",
                    .name = "channel-publish",
                    .state = State::Blocked}});
  };
  int published = 0;
  int wakes = 0;
  const auto watched = watch(
      blocked, status({}),
      [&]() -> Result<> {
        ++published;
        return {};
      },
      &wakes);
  EXPECT_EQ(watched.error, "");
  EXPECT_EQ(published, 1);
  // One wake at the start and one after the publication.
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(watched.out,
            "  reconciler woken; watching its step log\n"
            "  channel-publish    blocked — image dir\n"
            "  publishing the image-dir channel from this machine (corveld cannot see it)\n"
            "  channel-publish    blocked — still\n"
            "\n== converge complete: intent revision ? at fixed point ==\n");

  // Without a publisher the step is only shown; a failed publication ends the watch.
  EXPECT_EQ(watch(blocked).error, "");
  const auto failed =
      watch(blocked, status({}), [] { return fail("publish the image-dir channel"); });
  EXPECT_EQ(failed.error, "publish the image-dir channel");
  EXPECT_EQ(failed.took, 2s);
}

}  // namespace
}  // namespace corveladm::intent
