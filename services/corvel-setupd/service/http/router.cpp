/*
 * Finds the operation for a method and path, then runs its handler. route needs no body: it
 * decodes the path, looks it up and checks the method. handle takes the resulting Routed with the
 * rest of the request and turns the handler's reply or error into an Outcome.
 */
#include "corvel-setupd/service/http/router.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::setupd {
namespace {

using api::HttpError;

HttpError not_found() {
  return HttpError{.status = 404, .external = "Not Found", .internal = "Not Found"};
}

}  // namespace

std::optional<std::vector<std::string>> decoded_segments(std::string_view path) {
  std::vector<std::string> segments;
  // Split before decoding, so an escaped slash stays within its segment: "/a%2Fb//c" gives "a/b"
  // and "c".
  for (std::string_view raw : split(path, "/")) {
    if (raw.empty()) continue;
    std::string segment;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        segment += raw[i];
        continue;
      }
      // Two digits must follow the "%". In "ab%4" it stands at 2, and 2 + 2 reaches the size of 4,
      // so the path is refused.
      if (i + 2 >= raw.size()) return std::nullopt;
      const int high = hex_value(raw[i + 1]);
      const int low = hex_value(raw[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, which is "/".
      segment += static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Checked on the whole segment, since one character may take several escapes, as "%C3%A9"
    // does.
    if (!is_valid_utf8(segment)) return std::nullopt;
    segments.push_back(std::move(segment));
  }
  return segments;
}

std::variant<Routed, HttpError> Router::route(std::string_view method,
                                              std::string_view path) const {
  auto segments = decoded_segments(path);
  if (!segments) {
    return HttpError{
        .status = 400, .external = "invalid path encoding", .internal = "invalid path encoding"};
  }
  // A decoded "/" inside a segment must not make a path of another route.
  std::string joined = "/";
  for (const std::string& segment : *segments) {
    // The first segment follows the leading "/" directly: "//assets/a%2Fb/" is looked up as
    // "/assets/a%2Fb", and a path without segments as "/".
    joined += (joined.size() > 1 ? "/" : "") + replace_all(segment, "/", "%2F");
  }
  auto found = api::route(joined);
  // "/assets/" with nothing below it is still the asset route, which answers "no such file".
  if (!found && segments->size() == 1 && segments->front() == "assets")
    found = api::Route{.operation = api::Operation::Asset};
  // An operation without a handler looks the same as an unknown path. The method is compared only
  // afterwards, so an unknown path is 404 for any method.
  if (!found || !handlers_.is_bound(found->operation)) return not_found();

  const api::Endpoint& row = api::endpoint(found->operation);
  if (method != api::method_name(row.method)) {
    return HttpError{.status = 405,
                     .external = "Method Not Allowed",
                     .internal = "Method Not Allowed",
                     .headers = {{"allow", std::string(api::method_name(row.method))}}};
  }
  Routed routed{.operation = found->operation};
  if (row.input == api::Input::PathParams) {
    // Leaves out the route's own first segment: "/assets/js/app.js" gives "js" and "app.js", and
    // "/assets/" gives none. At least one segment must be there.
    routed.rest.assign(segments->begin() + 1, segments->end());
  }
  return routed;
}

bool Router::takes_body(api::Operation op) {
  return api::endpoint(op).input == api::Input::JsonBody;
}

Outcome Router::handle(const Routed& routed, const IncomingRequest& request) const {
  // The context borrows views of `request`, so it is good only for this call.
  RequestContext context{.service = *ctx_,
                         .authorization = request.authorization,
                         .request_id = request.request_id,
                         .body = request.body,
                         .client = request.client};
  auto reply = handlers_.run(context, routed.operation,
                             api::Request{.content_type = request.content_type,
                                          .body = request.body,
                                          .query = request.query,
                                          .rest = routed.rest});
  if (reply) return Outcome{.response = std::move(*reply)};
  const auto* refused = reply.error().find<HttpError>();
  // An error that carries no HttpError is answered as an internal error built from its whole text.
  return refusal(refused ? *refused : HttpError::internal_error(reply.error().joined()),
                 request.request_id);
}

Outcome refusal(const HttpError& error, std::string_view request_id) {
  return Outcome{.response = api::error_reply(error, request_id),
                 .refused = true,
                 .external = error.external,
                 .internal = error.message()};
}

}  // namespace corvel::setupd
