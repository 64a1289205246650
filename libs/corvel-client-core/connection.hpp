// What a generated `Client` holds: where its service is, and the transport that leads there. Copies
// share everything, and nothing changes after construction.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::http {
class Client;
struct Request;
}  // namespace corvel::http

namespace corvel::client {

struct LastRequest;

/// What is the same for every client of one API.
struct Service {
  std::string_view name;
  std::string_view api_version;
  void (*hook)(http::Request& request, const LastRequest& summary) = nullptr;
};

class Connection {
 public:
  /// `service` must outlive the connection. Paths are appended to `base_url`, less the slash that
  /// it may end with.
  Connection(const Service& service, std::string base_url, http::Client transport);

  const Service& service() const;
  const std::string& base_url() const;
  const http::Client& transport() const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

/// A transport without credentials or trust anchors that gives each request 15 seconds.
http::Client default_transport();

}  // namespace corvel::client
