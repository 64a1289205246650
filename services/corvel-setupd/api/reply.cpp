/*
 * Builds the installer's JSON responses from records and errors. A failure of any kind ends in the
 * `HttpError` overload, which writes the one body format that refusals share.
 */
#include "corvel-setupd/api/reply.hpp"

#include "corvel-record/json.hpp"
#include "corvel-setupd/api/handlers.hpp"

namespace corvel::setupd::api {

Response json_reply(Reply kind, record::AnyRef record) {
  return Response{.status = success_status(kind).value_or(200),
                  .headers = {{"Content-Type", "application/json"}},
                  .body = record::to_json(record)};
}

Response error_reply(const HttpError& error, std::string_view request_id) {
  ErrorReplyBody body{.request_id = std::string(request_id),
                      .error_code = error.error_code,
                      .message = error.external};
  Response reply{
      .status = error.status, .headers = error.headers, .body = record::to_json_pretty(body)};
  reply.headers.emplace_back("Content-Type", "application/json");
  return reply;
}

Response error_reply(const Error& error, std::string_view request_id) {
  // An error without an `HttpError` cause is turned into an internal error built from its joined
  // text; the body written above takes only the `external` text.
  const auto* refusal = error.find<HttpError>();
  return error_reply(refusal ? *refusal : HttpError::internal_error(error.joined()), request_id);
}

std::string_view reply_description(Reply kind) {
  return kind == Reply::Accepted ? "successfully enqueued operation" : "successful operation";
}

}  // namespace corvel::setupd::api
