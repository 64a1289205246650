/*
 * Checks the wait for the wildcard certificate and the gate that genesis puts around it. The wait
 * asks the control plane to ensure the bundle every five seconds, prints a condition when it
 * changes, and ends with a bundle, a failed ask or the end of its window. These tests use a
 * scripted server and a manual clock. The gate skips the wait when ACME is not enabled, and with
 * force it turns a failure into a warning.
 */
#include "corveladm/setup/certificate_wait.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corveladm/session/session.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using ::testing::HasSubstr;

const Reply NO_ATTEMPT{.body = R"({"zone":"dc.example"})"};
// An issuance without a last error counts as still running; one with an error counts as a failed
// attempt.
const Reply IN_PROGRESS{.body = R"({"zone":"dc.example","issuance":{"zone":"dc.example",)"
                                R"("consecutive_failures":0}})"};
const Reply ISSUED{.body = R"({"zone":"dc.example","bundle":{"zone":"dc.example","version":3,)"
                           R"("names":["*.dc.example","dc.example"],)"
                           R"("not_after":"2027-03-01T00:00:00Z"}})"};
const Reply UNAVAILABLE{.status = 503, .body = R"({"message":"reconciler busy","request_id":"r"})"};

Reply failed(int attempts, std::string_view error) {
  return {.body = fmt::format(R"({{"zone":"dc.example","issuance":{{"zone":"dc.example",)"
                              R"("consecutive_failures":{},"last_error":"{}"}}}})",
                              attempts, error)};
}

// What one wait left behind, copied out because the server and the clock end with the helper.
struct Waited {
  Result<WildcardBundle> bundle;
  std::string out;
  Duration took;
  std::vector<ReceivedRequest> requests;
};

// The server gives the replies in order and then repeats the last one, so a single reply can stand
// for a state that does not change.
Waited wait(std::vector<Reply> replies) {
  ManualClock clock;
  HttpServer server(std::move(replies));
  ::testing::internal::CaptureStdout();
  auto bundle = wait_for_certificate(anonymous_client(server.url()), "dc.example", clock);
  return {std::move(bundle), ::testing::internal::GetCapturedStdout(), clock.monotonic(),
          server.requests()};
}

TEST(CertificateWait, AnExistingBundleNeedsOneAsk) {
  const auto waited = wait({ISSUED});
  ASSERT_TRUE(waited.bundle);
  EXPECT_EQ(waited.bundle->version, 3u);
  // The server writes the UTC offset as Z; the bundle gives it back as +00:00.
  EXPECT_EQ(waited.bundle->not_after, "2027-03-01T00:00:00+00:00");
  EXPECT_EQ(waited.out, "");
  ASSERT_EQ(waited.requests.size(), 1u);
  EXPECT_EQ(waited.requests[0].target, "/v1/certificates/ensure");
  EXPECT_EQ(waited.requests[0].body, R"({"names":["*.dc.example","dc.example"]})");
}

TEST(CertificateWait, PrintsEachNewConditionOnce) {
  const auto waited = wait({NO_ATTEMPT, NO_ATTEMPT, NO_ATTEMPT, IN_PROGRESS, failed(1, "no TXT"),
                            failed(1, "no TXT"), failed(2, "no TXT"), ISSUED});
  ASSERT_TRUE(waited.bundle);
  // Eight asks have seven pauses between them: 7 * 5s = 35s. The ask that brings the bundle is not
  // followed by a pause.
  EXPECT_EQ(waited.took, 35s);
  EXPECT_EQ(waited.out,
            "  ...  waiting for the first issuance attempt\n"
            "  ...  issuance in progress\n"
            "  ...  attempt 1 failed: no TXT\n"
            "  ...  attempt 2 failed: no TXT\n");
}

TEST(CertificateWait, GivesUpAtTheWindowOrAtTheFirstFailedAsk) {
  const auto pending = wait({IN_PROGRESS});
  EXPECT_EQ(pending.bundle.error().message(),
            "no wildcard bundle for dc.example within 600s (last: no issuance attempt completed)");
  // Asks fall at 0s, 5s and so on up to 595s, which makes 120. The next would come at 600s, when
  // the window is over, so it is not made.
  EXPECT_EQ(pending.took, 595s);
  EXPECT_EQ(pending.requests.size(), 120u);

  // Once an attempt has failed, the server's last error takes the place of the general text in the
  // message.
  EXPECT_EQ(wait({failed(7, "rate limited")}).bundle.error().message(),
            "no wildcard bundle for dc.example within 600s (last: rate limited)");

  // Nine replies without a bundle take 9 * 5s = 45s, and the tenth ask gets the 503. It ends the
  // wait at once, with most of the window left.
  std::vector<Reply> replies(9, NO_ATTEMPT);
  replies.push_back(UNAVAILABLE);
  const auto refused = wait(replies);
  EXPECT_EQ(refused.bundle.error().message(), "call POST /v1/certificates/ensure");
  EXPECT_THAT(refused.bundle.error().joined(), HasSubstr("reconciler busy"));
  EXPECT_EQ(refused.took, 45s);
}

DnsGenesis acme(bool enabled) {
  DnsGenesis dns;
  dns.dns.domain = "dc.example";
  dns.dns.acme = corvel::config::AcmePlan{.enabled = enabled};
  return dns;
}

TEST(CertificateGate, OnlyACMEIsWaitedForAndForceLetsGenesisGoOn) {
  // An empty configuration directory and a key from the environment keep the operator's own
  // configuration out of the test. Both variables are unset again below, so that later tests in
  // this process do not see them.
  const auto config = TempDir::create().take();
  ::setenv("CORVELADM_CONFIG_DIR", config.path().c_str(), 1);
  ::setenv("CORVELADM_API_KEY", "operator", 1);
  // The gate takes no clock, so a pending reply would make this test wait in real time. The 503
  // fails the first ask instead.
  HttpServer server({UNAVAILABLE});

  ::testing::internal::CaptureStdout();
  // ACME switched off and no ACME plan at all are treated alike: no output and no request.
  EXPECT_TRUE(await_first_certificate(server.url(), acme(false), false));
  EXPECT_TRUE(await_first_certificate(server.url(), DnsGenesis{}, false));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(server.requests().empty());

  ::testing::internal::CaptureStdout();
  const auto refused = await_first_certificate(server.url(), acme(true), false);
  EXPECT_TRUE(await_first_certificate(server.url(), acme(true), true));
  const auto out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("CORVELADM_API_KEY");
  ::unsetenv("CORVELADM_CONFIG_DIR");

  EXPECT_THAT(refused.error().message(),
              HasSubstr("the answers enable ACME, so genesis requires the wildcard bundle"));
  // Both gated calls get the same 503, so the first one's error predicts the second one's warning.
  // The warning quotes it from the failed call onwards, without the sentence that explains the
  // requirement.
  const auto warning =
      "WARNING: --force-skip-cert-gate: proceeding without the answers-requested "
      "certificates (" +
      refused.error().joined().substr(refused.error().joined().find("call POST")) +
      "); the certificate reconciler keeps retrying — watch GET /v1/certificates\n";
  EXPECT_EQ(out,
            "== certificate issuance gate: dc.example ==\n"
            "== certificate issuance gate: dc.example ==\n" +
                warning);
  // The key from the environment is sent as the bearer token.
  EXPECT_EQ(server.requests()[0].headers.get("authorization"), "Bearer operator");
}

}  // namespace
}  // namespace corveladm::setup
