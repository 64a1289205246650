/*
 * Checks how the bearer for the control plane is chosen. A stored session that the server takes is
 * used as it is, and a refused one gives way to a login with the root password. A server that
 * cannot be reached ends the attempt before a command runs on the host. The fake server tells the
 * trial of a stored token from a login by the request target.
 */
#include "corveladm/setup/admin_bearer.hpp"

#include <gmock/gmock.h>

#include "corveladm/setup/tests/sign_in.hpp"
#include "support/http_server.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using ::testing::HasSubstr;

using testing::TOKENS;

struct AdminBearer : testing::SignIn {
  Result<Secret> bearer(const HttpServer& server) {
    return resolve_admin_bearer(host, server.url(), zone, out);
  }
};

/// Refuses every stored token and signs root in with `password` alone.
Reply control_plane(const ReceivedRequest& request, std::string_view password) {
  if (request.target.starts_with("/v1/auth/api-keys")) return {.status = 401, .body = "{}"};
  if (request.target == "/v1/auth/login" && request.body.find(password) != std::string::npos)
    return {.body = std::string(TOKENS)};
  return {.status = 401, .body = "{}"};
}

TEST_F(AdminBearer, AStoredSessionTheServerTakesIsUsed) {
  ::setenv("CORVELADM_ACCESS_TOKEN", "stored", 1);
  // An empty list is a good enough answer for the stored token to count as accepted.
  HttpServer server({{.body = "[]"}});
  EXPECT_EQ(bearer(server).take().expose(), "stored");
  EXPECT_EQ(out.str(), "");
  // No command ran, so the host was not asked for the root password.
  EXPECT_TRUE(host.ran.empty());
}

TEST_F(AdminBearer, ARefusedSessionFallsBackToRootOnce) {
  ::setenv("CORVELADM_ACCESS_TOKEN", "expired", 1);
  log_holds("one-time");
  HttpServer server([](const ReceivedRequest& r) { return control_plane(r, "one-time"); });
  // This token comes from the login reply, not from the environment, which still holds "expired".
  EXPECT_EQ(bearer(server).take().expose(), "fresh");
  EXPECT_EQ(out.str(), fmt::format("  stored corveladm session was refused by {}; falling back "
                                   "to the bootstrap root credential\n",
                                   server.url()));
}

TEST_F(AdminBearer, WithoutASessionOrAPasswordThereIsNoBearer) {
  HttpServer server([](const ReceivedRequest& r) { return control_plane(r, "one-time"); });
  EXPECT_EQ(bearer(server).error().message(),
            "no usable corveladm session and the one-time root password was not found");
  EXPECT_EQ(out.str(), "");

  // Now a password is found, but the server takes just "one-time", so the error changes from a
  // missing password to a failed login.
  log_holds("wrong");
  EXPECT_THAT(bearer(server).error().message(), HasSubstr("login against"));
}

TEST_F(AdminBearer, AnUnreachableServerDoesNotSpendThePassword) {
  ::setenv("CORVELADM_ACCESS_TOKEN", "stored", 1);
  log_holds("one-time");
  // A failed connection is not a refusal: the error stays with the validation, although a password
  // is there to be tried.
  const auto error = resolve_admin_bearer(host, "http://127.0.0.1:1", zone, out).error();
  EXPECT_EQ(error.message(), "validate the stored corveladm session");
  EXPECT_TRUE(host.ran.empty());
}

}  // namespace
}  // namespace corveladm::setup
