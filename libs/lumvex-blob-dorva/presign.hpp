// AWS Signature Version 4 in the query string, for S3. Only the host header is signed and the
// payload is not, so a body of any size can be streamed to the URL.
#pragma once

#include <string>

#include "corvel-base/secret.hpp"
#include "corvel-http/request.hpp"
#include "corvel-http/url.hpp"

namespace corvel::blob {

struct Presigner {
  std::string region;
  std::string access_key_id;
  Secret secret_access_key;

  /// The URL, signed for `method` from `now` for the whole seconds of `ttl`. Its path is signed as
  /// it is escaped, and a query that it has is signed too.
  http::Url presign(http::Method method, http::Url url, Time now, Duration ttl) const;
};

}  // namespace corvel::blob
