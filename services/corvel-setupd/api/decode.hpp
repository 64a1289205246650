// The input of a request: a JSON body, the events query or the asset path, read before any handler
// runs. A refusal is an `HttpError` of status 400 whose message names where reading stopped, as
// "unable to parse JSON body: answers.nodes[0].storage: invalid type: ... at line 1 column 40".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/any_ref.hpp"
#include "corvel-setupd/api/documents.hpp"

namespace corvel::setupd::api {

/// The cause of a refused request, as the error reply carries it.
struct HttpError {
  int status = 500;
  std::optional<std::string> error_code;
  /// What the client is told.
  std::string external;
  /// What only the server's log sees.
  std::string internal;
  /// Sent before the reply's own headers: "allow" of a 405, "retry-after" of a 429.
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpError bad_request(std::string message);
  /// Status 500 with "Internal Server Error"; the detail goes to the log alone.
  static HttpError internal_error(std::string detail);

  std::string message() const { return internal.empty() ? external : internal; }
};

/// The largest request body, in bytes; the server refuses a longer one as it arrives.
inline constexpr size_t MAX_BODY_BYTES = 1'048'576;

HttpError body_too_large();

/// Every endpoint takes JSON: no header, or one that names JSON, passes.
Result<> check_content_type(std::optional<std::string_view> content_type);

/// Reads the record that the body begins with; bytes after it are not looked at. `skipped`, when
/// given, gets the path of each key that no record names ("answers.nodes[0].colour"), for warnings.
Result<> read_json_body(std::string_view body, record::AnyOut out,
                        std::vector<std::string>* skipped = nullptr);

template <class Request>
Result<Request> decode_json_body(std::string_view body,
                                 std::vector<std::string>* skipped = nullptr) {
  Request request{};
  TRY(read_json_body(body, request, skipped));
  return Result<Request>(std::in_place, std::move(request));
}

/// A body of application/x-www-form-urlencoded, for an endpoint that takes one; none of the
/// installer's does. Each field is a text member, so an answers document cannot come this way.
Result<> read_form_body(std::string_view body, record::AnyOut out);

template <class Request>
Result<Request> decode_form_body(std::string_view body) {
  Request request{};
  TRY(read_form_body(body, request));
  return Result<Request>(std::in_place, std::move(request));
}

/// The text after the "?" of the request target, empty when there is none.
Result<EventsQuery> decode_events_query(std::string_view query);

AssetPath decode_asset_path(std::vector<std::string> segments);

}  // namespace corvel::setupd::api
