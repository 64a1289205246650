// An HTTPS server that plays a provider, with a certificate that this process trusts.
#pragma once

#include <cstdlib>

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "dns-provider/secret_string.hpp"
#include "support/http_server.hpp"

namespace corvel::dns {

// Each test gets its own certificate authority and directory, and points the process at them
// before it makes a client.
class ProviderApi : public ::testing::Test {
 protected:
  ProviderApi() {
    const auto anchors = directory_.path() / "anchors.pem";
    EXPECT_TRUE(write_atomic(anchors, ca_.pem()));
    // The 1 replaces the path left by an earlier test, whose authority did not issue this server's
    // certificate.
    setenv("CORVEL_DC_ANCHORS", anchors.c_str(), 1);
  }

  testing::HttpServer serve(std::vector<testing::Reply> replies) const {
    return testing::HttpServer(std::move(replies), testing::presenting(ca_.issue()));
  }

  template <class T>
  static std::string outcome(const Result<T>& result) {
    return result ? "ok" : result.error().joined();
  }

  const SecretString token = SecretString::new_("t0ken").take();

 private:
  // Set up before the constructor's body runs, which needs both this and `ca_`.
  TempDir directory_ = TempDir::create().take();
  testing::TestCa ca_;
};

}  // namespace corvel::dns
