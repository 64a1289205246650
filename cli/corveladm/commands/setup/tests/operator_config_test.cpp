#include "corveladm/commands/setup/operator_config.hpp"

#include <sstream>

#include <gmock/gmock.h>

#include "corveladm/commands/setup/gz_identity.hpp"
#include "corveladm/commands/setup/tests/fake_host.hpp"
#include "corveladm/session/config.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using ::testing::HasSubstr;

constexpr std::string_view TOKENS =
    R"({"access_expires_at":"2030-01-01T00:00:00Z","access_token":"fresh",)"
    R"("refresh_expires_at":"2030-01-02T00:00:00Z","refresh_token":"again"})";

struct OperatorConfig : ::testing::Test {
  TempDir config = TempDir::create().take();
  testing::FakeHost host;
  Uuid zone = testing::zone_id(4);
  std::ostringstream out;

  void SetUp() override {
    ::setenv("CORVELADM_CONFIG_DIR", config.path().c_str(), 1);
    ::unsetenv("CORVELADM_API_KEY");
    ::unsetenv("CORVELADM_ACCESS_TOKEN");
  }
  void TearDown() override { ::unsetenv("CORVELADM_CONFIG_DIR"); }
  std::string harvest_command() const {
    return fmt::format("zlogin {} grep password: {}", zone, CORVELD_BOOTSTRAP_LOG);
  }
};

TEST_F(OperatorConfig, SignsInOnceAndThenLeavesTheStoredSession) {
  host.answer(harvest_command(), "root password: one-time\n");
  HttpServer server({{.body = std::string(TOKENS)}});
  configure_corveladm_step(host, server.url(), zone, out);
  EXPECT_EQ(out.str(), fmt::format("configured corveladm for {} (logged in as root; token pair "
                                   "stored)\n",
                                   server.url()));
  const auto stored = Config::load().take();
  ASSERT_TRUE(stored && stored->tokens);
  EXPECT_EQ(stored->tokens->access_token.expose(), "fresh");
  EXPECT_THAT(server.requests().at(0).body, HasSubstr("one-time"));

  host.ran.clear();
  out.str("");
  configure_corveladm_step(host, server.url(), zone, out);
  EXPECT_EQ(out.str(), fmt::format("corveladm already configured for {}\n", server.url()));
  EXPECT_TRUE(host.ran.empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OperatorConfig, WarnsAndTellsTheCommandWhenItCannot) {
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
