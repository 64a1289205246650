// The vendors' sites of tests/fixtures, served over HTTPS on loopback for as long as it lives.
#pragma once

#include <string>

#include "corvel-http/client.hpp"
#include "support/http_server.hpp"

namespace corvel::nocloud::testing {

class FixtureSites {
 public:
  FixtureSites();
  ~FixtureSites();

  /// Trusts the server's authority alone.
  const http::Client& client() const { return client_; }
  /// The targets asked for, in order.
  std::vector<std::string> targets() const;

 private:
  corvel::testing::TestCa ca_;
  corvel::testing::HttpServer server_;
  http::Client client_;
};

}  // namespace corvel::nocloud::testing
