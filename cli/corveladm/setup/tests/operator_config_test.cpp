/*
 * Exercises the setup step that signs the operator in and stores the session. The one-time
 * password comes from the server log that the shared fixture fakes, is exchanged for tokens over
 * HTTP, and the tokens land in the stored configuration. Success and failure alike are checked by
 * the text written to the output stream.
 */
#include "corveladm/setup/operator_config.hpp"

#include <gmock/gmock.h>

#include "corveladm/session/config.hpp"
#include "corveladm/setup/tests/sign_in.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using ::testing::HasSubstr;

using testing::TOKENS;
using OperatorConfig = testing::SignIn;

TEST_F(OperatorConfig, SignsInOnceAndThenLeavesTheStoredSession) {
  log_holds("one-time");
  HttpServer server({{.body = std::string(TOKENS)}});
  configure_corveladm_step(host, server.url(), zone, out);
  EXPECT_EQ(out.str(), fmt::format("configured corveladm for {} (logged in as root; token pair "
                                   "stored)\n",
                                   server.url()));
  const auto stored = Config::load().take();
  ASSERT_TRUE(stored && stored->tokens);
  EXPECT_EQ(stored->tokens->access_token.expose(), "fresh");
  EXPECT_THAT(server.requests().at(0).body, HasSubstr("one-time"));

  // Emptying the record and the output leaves only what the second call does: no host command and
  // no further request.
  host.ran.clear();
  out.str("");
  configure_corveladm_step(host, server.url(), zone, out);
  EXPECT_EQ(out.str(), fmt::format("corveladm already configured for {}\n", server.url()));
  EXPECT_TRUE(host.ran.empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OperatorConfig, WarnsAndTellsTheCommandWhenItCannot) {
  // The server would grant tokens, so the missing password alone causes the warning, and nothing
  // may be stored.
  HttpServer server({{.body = std::string(TOKENS)}});
  configure_corveladm_step(host, server.url(), zone, out);
  EXPECT_EQ(out.str(), fmt::format("WARNING: could not auto-configure corveladm: the one-time "
                                   "root password was not found in corveld's server.out\n"
                                   "  once corveld answers: corveladm configure --endpoint {}\n",
                                   server.url()));
  EXPECT_FALSE(Config::load().take());
}

}  // namespace
}  // namespace corveladm::setup
