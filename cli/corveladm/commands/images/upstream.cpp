#include "corveladm/commands/images/upstream.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/session/config.hpp"

namespace corveladm::commands {
namespace {

constexpr Duration LONGEST_WAIT = 30s;

http::Client upstream_client() {
  return http::Client({
      .tls = tls::build_tls_client_config_blocking(),
      .connect_timeout = LONGEST_WAIT,
      .read_timeout = LONGEST_WAIT,
  });
}

/// A reply whose status is a success, and whose body is still to be read.
Result<http::Response> get(const http::Client& client, std::string_view url) {
  auto reply = TRY(client.get(std::string(url)).context("fetching {}", url));
  if (!reply.is_success()) return fail("GET {} -> {}", url, http::status_text(reply.status()));
  return reply;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return ascii_lower(a) == ascii_lower(b);
}

}  // namespace

Result<std::string> resolve_lumvex_base(std::optional<std::string> source) {
  auto base = source ? std::move(*source) : TRY(Config::first_lumvex_source());
  while (base.ends_with('/')) base.pop_back();
  if (!base.starts_with("https://")) {
    return fail(
        "LUMVEX source must be https:// (got {}); plain HTTP is not an authenticity boundary for "
        "image manifests/blobs",
        quote(base));
  }
  return base;
}

Result<std::string> lumvex_get(std::string_view url, std::string_view reading) {
  auto reply = TRY(get(upstream_client(), url));
  return TRY(reply.bytes().context("{} {}", reading, url));
}

Result<BlobDigests> lumvex_stream_digests(std::string_view url, uint64_t expected) {
  auto reply = TRY(get(upstream_client(), url));

  crypto::Hasher sha256(crypto::Algorithm::Sha256);
  crypto::Hasher sha1(crypto::Algorithm::Sha1);
  const uint64_t most = expected + std::min<uint64_t>(BLOB_PIECE, UINT64_MAX - expected);
  uint64_t size = 0;
  while (size <= most) {
    const auto data = TRY(reply.chunk().context("reading body of {}", url));
    if (data.empty()) break;
    for (size_t at = 0; at < data.size(); at += BLOB_PIECE) {
      const auto piece = std::string_view(data).substr(at, BLOB_PIECE);
      sha256.update(piece);
      sha1.update(piece);
      size += piece.size();
    }
  }
  return BlobDigests{sha256.finish_hex(), sha1.finish_hex(), size};
}

Result<> verify_blob_against_manifest(uint64_t manifest_size, std::string_view manifest_sha1,
                                      uint64_t streamed_size, std::string_view streamed_sha1) {
  if (streamed_size != manifest_size) {
    return fail("blob size mismatch: manifest says {} bytes, streamed {}", manifest_size,
                streamed_size);
  }
  if (!same_ignoring_ascii_case(manifest_sha1, streamed_sha1)) {
    return fail(
        "blob sha1 mismatch: manifest says {}, streamed {} (upstream served unexpected bytes)",
        manifest_sha1, streamed_sha1);
  }
  return {};
}

Result<std::string> fetch_bytes(const http::Client& client, std::string_view url) {
  auto reply = TRY(get(client, url));
  return TRY(reply.bytes().context("reading body of {}", url));
}

}  // namespace corveladm::commands
