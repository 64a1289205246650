// Upstream image services: catalogues of image manifests and their blobs, served over HTTPS to
// anybody. Nothing here talks to the control plane.
//
//   const auto base = TRY(resolve_lumvex_base(args.source));
//   auto manifests = TRY(lumvex_get_json<std::vector<admin::Manifest>>(base + "/images"));
//
// Only HTTPS is spoken, and no redirect to plain HTTP is followed: nothing else vouches for what a
// service sends. Servers are verified against the host's roots and the data center's anchors.
// Every wait on a connection, for the reply or for the next piece of a body, ends after 30 seconds
// (or a shorter `--timeout`), and so does a listing or a manifest in all; a blob is bounded by its
// size and by a low speed instead, and in all by the time that its size takes at that speed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-http/client.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands {

/// The base URL without its trailing slashes: `source`, else the first of `lumvex_sources` in
/// config.json, else the built-in default.
Result<std::string> resolve_lumvex_base(std::optional<std::string> source);

/// The body of a GET whose status is a success; a failed read is called `reading`.
Result<std::string> lumvex_get(std::string_view url, std::string_view reading);

template <class T>
Result<T> lumvex_get_json(std::string_view url) {
  const auto body = TRY(lumvex_get(url, "parsing"));
  return TRY(record::from_json<T>(body).context("parsing {}", url));
}

/// What one pass over a blob found.
struct BlobDigests {
  std::string sha256;  ///< Lower-case hexadecimal.
  std::string sha1;
  uint64_t size = 0;  ///< Of what was read, which is all unless it ran past `most`.
};

/// The size that a blob may not exceed: one piece of reading beyond this is enough to tell.
inline constexpr size_t BLOB_PIECE = 64 << 10;

/// Reads a blob once, in pieces of at most `BLOB_PIECE`, and stops after `expected` bytes and one
/// piece more: a longer blob is never read to its end.
Result<BlobDigests> lumvex_stream_digests(std::string_view url, uint64_t expected);

/// The size first, then the SHA-1 without regard to the case of its letters.
Result<> verify_blob_against_manifest(uint64_t manifest_size, std::string_view manifest_sha1,
                                      uint64_t streamed_size, std::string_view streamed_sha1);

/// The whole body of a GET through the caller's client, which decides what to trust and how long
/// to wait, of at most the size of a listing.
Result<std::string> fetch_bytes(const http::Client& client, std::string_view url);

}  // namespace corveladm::commands
