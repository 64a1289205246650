/*
 * Checks, against a local HTTP server, how a session's optional token becomes the Authorization
 * header, and which tokens are refused when the client is built.
 */
#include "corvel-cli-core/session.hpp"

#include <gtest/gtest.h>

#include "support/http_server.hpp"

namespace corvel::cli {
namespace {

TEST(Session, SendsItsTokenUnchangedOrNoHeaderAtAll) {
  testing::HttpServer server({{.status = 204}});
  // An empty token still counts as one and sends "Bearer " with nothing after it; only a session
  // without a token sends no header.
  const std::pair<Session, std::optional<std::string_view>> cases[] = {
      {{}, std::nullopt},
      {{Secret("")}, "Bearer "},
      {{Secret("a\té")}, "Bearer a\té"},
  };
  for (const auto& [session, expected] : cases) {
    ASSERT_TRUE(session.http_client()->get(server.url()));
    EXPECT_EQ(server.requests().back().headers.get("Authorization"), expected);
  }
}

TEST(Session, RefusesATokenThatWouldBreakTheHeader) {
  for (const auto* token : {"a\nb", "a\r", "\x7f"}) {
    EXPECT_EQ(build_http_client(Secret(token)).error().message(),
              "invalid bearer token characters");
  }
}

}  // namespace
}  // namespace corvel::cli
