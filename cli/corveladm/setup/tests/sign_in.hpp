// A first control plane to sign in to: an operator without a stored session, a corveld zone
// whose bootstrap log may hold the one-time root password, and the token pair a login gives.
#pragma once

#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

#include "corveladm/setup/gz_identity.hpp"
#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup::testing {

inline constexpr std::string_view TOKENS =
    R"({"access_expires_at":"2030-01-01T00:00:00Z","access_token":"fresh",)"
    R"("refresh_expires_at":"2030-01-02T00:00:00Z","refresh_token":"again"})";

struct SignIn : ::testing::Test {
  TempDir config = TempDir::create().take();
  FakeHost host;
  Uuid zone = zone_id(4);
  std::ostringstream out;

  void SetUp() override {
    ::setenv("CORVELADM_CONFIG_DIR", config.path().c_str(), 1);
    ::unsetenv("CORVELADM_API_KEY");
    ::unsetenv("CORVELADM_ACCESS_TOKEN");
  }
  void TearDown() override {
    ::unsetenv("CORVELADM_CONFIG_DIR");
    ::unsetenv("CORVELADM_ACCESS_TOKEN");
  }
  void log_holds(std::string_view password) {
    host.answer(fmt::format("zlogin {} grep password: {}", zone, CORVELD_BOOTSTRAP_LOG),
                fmt::format("root password: {}\n", password));
  }
};

}  // namespace corveladm::setup::testing
