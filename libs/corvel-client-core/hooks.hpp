// The hook that runs before every request of the admin client, and the two process-wide values
// behind it: the time-out of the command line, and the request that was sent last. Every function
// may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/time.hpp"
#include "corvel-http/fetch.hpp"

namespace corvel::http {
struct Request;
}

namespace corvel::client {

struct LastRequest {
  std::string method;
  /// As it was sent: escaped, behind the base URL's own path, and with the query.
  std::string path;
  std::string_view operation_id;

  /// "GET /v1/vpcs?limit=500".
  std::string label() const { return method + " " + path; }
};

/// Bounds each later request as a whole. With none, the transport's own time-out applies.
void set_request_timeout(std::optional<Duration> timeout);
std::optional<Duration> request_timeout();

/// The limits of a bounded fetch: the command line's time-out, or the road's `own` limit where it
/// has one and no shorter time-out was given.
http::FetchLimits fetch_limits(std::optional<Duration> own = std::nullopt);

/// When requests overlap, the last one sent need not be the one that failed. To name a failure,
/// prefer `ApiCallError::request`.
void record_request(LastRequest request);
std::optional<LastRequest> last_request();

/// Gives `request` the process-wide time-out, and records it as `summary`.
void pre_request_hook(http::Request& request, const LastRequest& summary);

}  // namespace corvel::client
