// From a request as the server received it to its reply: the path is decoded and matched against
// the endpoint table, the input read, the body run and its outcome written. The server asks for the
// route first, so that it knows whether to read a body at all, and then hands the rest over.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-setupd/service/http/operations.hpp"

namespace corvel::setupd {

struct Routed {
  api::Operation operation;
  /// The percent-decoded segments that a "{path:.*}" took.
  std::vector<std::string> rest;
};

struct IncomingRequest {
  std::string_view query;
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> authorization;
  std::string_view body;
  std::string_view request_id;
  /// The client's IP address, without its port.
  std::string_view client;
};

/// A reply, with what the log says of it when it is a refusal.
struct Outcome {
  api::Response response;
  bool refused = false;
  std::string external;
  std::string internal;
};

class Router {
 public:
  Router(std::shared_ptr<Ctx> ctx, Handlers handlers)
      : ctx_(std::move(ctx)), handlers_(std::move(handlers)) {}

  /// 400 "invalid path encoding", 404 "Not Found", or 405 "Method Not Allowed" with "allow".
  std::variant<Routed, api::HttpError> route(std::string_view method, std::string_view path) const;

  static bool takes_body(api::Operation op);

  /// Runs the request to its end.
  Outcome handle(const Routed& routed, const IncomingRequest& request) const;

 private:
  std::shared_ptr<Ctx> ctx_;
  Handlers handlers_;
};

/// The refusal of a request that no handler saw.
Outcome refusal(const api::HttpError& error, std::string_view request_id);

/// The segments of a path, empty ones dropped, each percent-decoded; none for bad encoding.
std::optional<std::vector<std::string>> decoded_segments(std::string_view path);

}  // namespace corvel::setupd
