// Fetching what the release channel publishes: small documents into memory, artifacts into files.
//
// The client trusts the roots built into the program alone (with the build's extra roots), never
// the host's store, for a host's store is no judge of what the distributor publishes. It holds the
// limits of a bounded fetch (corvel-http/fetch.hpp) under the command line's time-out: a document
// is capped and bounded in all, an artifact is bounded by the size that its entry gives and by a
// low speed, so that a large one may still come over a slow link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-base/file.hpp"
#include "corvel-http/client.hpp"

namespace host_resources::http {

using corvel::Path;
using corvel::Result;

/// No document of a channel (manifest, index, signature, image manifest) is larger.
inline constexpr size_t LARGEST_DOCUMENT = 16 << 20;
/// A minisign signature is a few hundred bytes.
inline constexpr size_t LARGEST_SIGNATURE = 16 << 10;

Result<corvel::http::Client> blocking_client();

/// The whole body of a 2xx reply, of at most `cap` bytes; anything else fails, a status as
/// "GET URL -> 404 Not Found".
Result<std::string> http_get(std::string_view url, size_t cap = LARGEST_DOCUMENT);

/// Streams a body of exactly `size` bytes into `destination` (truncated, or created 0666 before
/// the umask) through one 128 KiB buffer, and gives its SHA-256 in lower-case hex. A reply that
/// is not 2xx leaves the destination untouched; a later failure leaves it partly written, for the
/// caller to remove.
Result<std::string> http_download(std::string_view url, uint64_t size, const Path& destination);

/// The same, through `client`, for a road that trusts or waits otherwise.
Result<std::string> http_download(const corvel::http::Client& client, std::string_view url,
                                  uint64_t size, const Path& destination);

}  // namespace host_resources::http
