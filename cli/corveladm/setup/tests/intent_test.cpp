/*
 * Drives the commit of approved setup answers against an HTTP server that plays back scripted
 * replies. The path under test reads the committed intent, sends a PUT when there is none, then
 * reads the result back and compares it with the handoff. The replies are listed in request order,
 * so their position decides which stage sees them. The handoff and the replies share their hashes
 * and founder, and a case fails by changing one value.
 */
#include "corveladm/setup/intent.hpp"

#include <gmock/gmock.h>

#include "corvel-admin-client/types/control.hpp"
#include "corvel-record/json.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::Reply;
using ::testing::HasSubstr;

const Uuid FOUNDER = *Uuid::parse_hyphenated("5b1e3a0c-7f2d-4c55-9a7e-000000000001");

AnswersHandoff handoff() {
  return {.answers_hash = "a1",
          .answers_fingerprint = "apple bear",
          .plan_hash = "p1",
          .facts_hash = "f1",
          .founder_server_uuid = FOUNDER};
}

// Defaults match handoff(), so intent("a1") verifies; another answers hash or plan hash makes the
// one mismatch a case needs.
Reply intent(std::string answers_hash, std::string plan_hash = "p1") {
  return {.body = record::to_json(admin::ClusterIntent{.answers_fingerprint = "apple bear",
                                                       .answers_hash = std::move(answers_hash),
                                                       .facts_hash = "f1",
                                                       .founder_server_uuid = FOUNDER,
                                                       .plan_hash = std::move(plan_hash),
                                                       .revision = 1})};
}

// The JSON error body matters as much as the status: a 404 with an HTML body is not taken as
// absence.
const Reply NOT_FOUND{.status = 404, .body = R"({"message":"no intent","request_id":"r"})"};

Result<> run(const HttpServer& server) {
  return import_or_verify_intent(server.url(), Secret("bearer"), handoff());
}

TEST(ImportIntent, ImportsWhenNothingIsCommittedAndReadsItBack) {
  HttpServer server({NOT_FOUND, intent("a1"), intent("a1")});
  ASSERT_TRUE(run(server));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].target, "/v1/system/cluster-intent/bootstrap");
  EXPECT_THAT(requests[1].body, HasSubstr(R"("founder_server_uuid":"5b1e3a0c-)"));
}

TEST(ImportIntent, EachCheckOfTheImportFailsIt) {
  struct Case {
    std::vector<Reply> replies;
    std::string_view said;
  };
  // One failure per stage: the PUT echoes another hash, the read-back carries plan p2 after a good
  // echo, and the read-back finds nothing.
  const Case cases[] = {
      {{NOT_FOUND, intent("other")},
       "cluster-intent import did not echo the approved answers hash"},
      {{NOT_FOUND, intent("a1"), intent("a1", "p2")},
       "cluster-intent read-back did not match the approved answers, plan, facts, and founder"},
      {{NOT_FOUND, intent("a1"), NOT_FOUND}, "read back imported genesis answers"},
  };
  for (const auto& [replies, said] : cases) {
    HttpServer server(replies);
    const auto failed = run(server);
    ASSERT_FALSE(failed) << said;
    // The outer message is the same for the three cases; only the joined chain tells which check
    // failed.
    EXPECT_EQ(failed.error().message(), "import the approved answers (the intent commit)");
    EXPECT_THAT(failed.error().joined(), HasSubstr(said));
  }
}

TEST(ImportIntent, ACommittedIntentIsOnlyVerified) {
  HttpServer matching({intent("a1")});
  ASSERT_TRUE(run(matching));
  EXPECT_EQ(matching.requests().size(), 2u);

  HttpServer other({intent("zz")});
  const auto failed = run(other);
  EXPECT_EQ(failed.error().message(), "a prior bootstrap committed different answers");
  EXPECT_THAT(failed.error().joined(), HasSubstr("does not match this answers document"));
  EXPECT_EQ(other.requests().size(), 2u);
}

// Stopping after one request shows that no PUT follows an unclear read, so a misrouted endpoint
// cannot trigger an import.
TEST(ImportIntent, ANotFoundPageIsNoProofThatNothingIsCommitted) {
  HttpServer server({{.status = 404, .body = "<html>gone</html>"}});
  EXPECT_EQ(run(server).error().message(), "read the committed cluster intent");
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace corveladm::setup
