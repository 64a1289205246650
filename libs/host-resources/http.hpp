// Fetching what the release channel publishes: small documents into memory, artifacts into files.
//
// The client trusts the roots built into the program alone (with the build's extra roots), never
// the host's store, for a host's store is no judge of what the distributor publishes. Connecting
// is bounded by 30 seconds; a transfer may take as long as it takes.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-http/client.hpp"

namespace host_resources::http {

using corvel::Path;
using corvel::Result;

Result<corvel::http::Client> blocking_client();

/// The whole body of a 2xx reply; anything else fails with "GET URL -> 404 Not Found".
Result<std::string> http_get(std::string_view url);

/// Streams the body into `destination` (truncated, or created 0666 before the umask) through one
/// 128 KiB buffer, and gives its SHA-256 in lower-case hex. A reply that is not 2xx leaves the
/// destination untouched; a later failure leaves it partly written, for the caller to remove.
Result<std::string> http_download(std::string_view url, const Path& destination);

}  // namespace host_resources::http
