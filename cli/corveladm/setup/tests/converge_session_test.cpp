/*
 * Checks where converge gets its session and whether it may go on. A stored session is taken
 * first, then a login with the root password from the handoff file; when neither works, the error
 * names the sources and keeps the cause of the last one. Before converge changes anything, the
 * committed cluster intent is compared with the answers at hand, and a difference or a failed read
 * is an error.
 */
#include "corveladm/setup/converge_session.hpp"

#include <gmock/gmock.h>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/setup/tests/sign_in.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using ::testing::HasSubstr;

constexpr std::string_view NO_SOURCE =
    "no local corveld socket on this host, no stored corveladm session, and no usable "
    "root-credential handoff";

struct ConvergeSession : testing::SignIn {
  // Nothing creates this file until a test calls write_handoff, so by default the handoff is
  // missing.
  Path handoff = config.path() / "corvel-root-password";

  void write_handoff(std::string_view endpoint, std::string_view password) {
    write_root_password_handoff(handoff, CORVELD_HANDOFF_LABEL, endpoint,
                                Secret(std::string(password)))
        .take();
  }
};

/// Signs root in with "one-time" and nothing else.
Reply login(const ReceivedRequest& request) {
  // The reply to a wrong password carries a message, so that a test can find the server's reason
  // in the error chain.
  if (request.target == "/v1/auth/login" && request.body.find("one-time") != std::string::npos)
    return {.body = std::string(testing::TOKENS)};
  return {.status = 401, .body = R"({"message":"bad credentials","request_id":"r"})"};
}

TEST_F(ConvergeSession, AStoredSessionComesBeforeTheHandoff) {
  ::setenv("CORVELADM_ACCESS_TOKEN", "stored", 1);
  HttpServer server(login);
  const auto session = resolve_converge_session(server.url(), handoff).take();
  EXPECT_EQ(session.base_url(), server.url());
  EXPECT_EQ(session.token()->expose(), "stored");
  // The stored token is taken without trying it, so an expired one would show up at a later call.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ConvergeSession, TheHandoffSignsInAtTheConvergeEndpoint) {
  HttpServer server(login);
  // The handoff names an address other than the test server's. The login still reaches the server,
  // so the endpoint passed by the caller counts, not the one in the file.
  write_handoff("http://192.0.2.9:8080", "one-time");
  const auto session = resolve_converge_session(server.url(), handoff).take();
  EXPECT_EQ(session.base_url(), server.url());
  EXPECT_EQ(session.token()->expose(), "fresh");
  EXPECT_FALSE(session.is_local());
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_THAT(server.requests()[0].body, HasSubstr(R"("username":"root")"));
}

TEST_F(ConvergeSession, WithoutAnyUsableSourceItSaysWhatItTried) {
  HttpServer server(login);
  // There is no file yet, so the cause names the path that could not be read.
  const auto missing = resolve_converge_session(server.url(), handoff).error();
  EXPECT_EQ(missing.message(), NO_SOURCE);
  EXPECT_THAT(missing.joined(),
              HasSubstr(fmt::format("{}: no readable root-credential handoff: read {}: ", NO_SOURCE,
                                    handoff.string())));

  // Now the file can be read but its password is refused. The outer message stays the same, and
  // the cause becomes the failed login.
  write_handoff(server.url(), "stale");
  const auto before = read_file(handoff).take();
  const auto refused = resolve_converge_session(server.url(), handoff).error();
  EXPECT_EQ(refused.message(), NO_SOURCE);
  EXPECT_THAT(refused.joined(), HasSubstr(fmt::format("login against {}", server.url())));
  EXPECT_THAT(refused.joined(), HasSubstr("bad credentials"));
  // The refused password must not appear in the error, which may end up on a terminal or in a log.
  EXPECT_THAT(refused.joined(), ::testing::Not(HasSubstr("stale")));
  // A refused login leaves the handoff file as it was, so it can be looked at or tried again.
  EXPECT_EQ(read_file(handoff).take(), before);
}

TEST(VerifyCommittedIntent, ComparesTheAnswersHashAlone) {
  const auto committed = [](std::string hash) {
    return Reply{.body = record::to_json(admin::ClusterIntent{
                     .answers_fingerprint = "oak pine", .answers_hash = hash, .revision = 4})};
  };
  // The fingerprint differs from the committed "oak pine" in every case. The first case still
  // passes because the hash "a1" is equal, which shows that the fingerprint serves the messages
  // alone.
  const AnswersHandoff handoff{.answers_hash = "a1", .answers_fingerprint = "amber brook"};
  const struct {
    Reply reply;
    // Empty when the intent must match; otherwise the beginning of the expected error.
    std::string_view said;
  } cases[] = {
      {committed("a1"), ""},
      {committed("b2"),
       "the committed cluster intent (revision 4, fingerprint oak pine) does not match this "
       "answers "
       "document (fingerprint amber brook); converge refuses on drift"},
      {{.status = 404, .body = R"({"message":"none","request_id":"r"})"},
       "no committed cluster intent at http://dc.example — run `corveladm setup bootstrap` first"},
      {{.status = 500, .body = R"({"message":"store down","request_id":"r"})"},
       "read the committed cluster intent"},
  };
  for (const auto& [reply, said] : cases) {
    HttpServer server({reply});
    ::testing::internal::CaptureStdout();
    const auto verified =
        verify_committed_intent(anonymous_client(server.url()), "http://dc.example", handoff);
    const auto out = ::testing::internal::GetCapturedStdout();
    if (said.empty()) {
      EXPECT_TRUE(verified);
      EXPECT_EQ(out,
                "  committed cluster intent revision 4 (oak pine) matches this answers document\n");
    } else {
      EXPECT_THAT(verified.error().message(), ::testing::StartsWith(said));
      EXPECT_EQ(out, "");
    }
    // One read decides. Even the 500 is not tried again.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

}  // namespace
}  // namespace corveladm::setup
