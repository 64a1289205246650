/*
 * Settles which upstream image service to use, reads its documents and checks its blobs. An import
 * first resolves the base, then fetches the manifest, streams the blob with the manifest's size as
 * the expected one, and compares the two. Streaming only measures and does not judge, so its
 * result counts for nothing until `verify_blob_against_manifest` has accepted it.
 */
#include "corveladm/commands/images/upstream.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-http/error.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/session/config.hpp"

namespace corveladm::commands {
namespace {

constexpr Duration LONGEST_WAIT = 30s;
/// A listing names every image of the service; a manifest describes one.
constexpr size_t LARGEST_DOCUMENT = 16 << 20;

http::Client upstream_client() {
  return tls::build_bounded_client(client::fetch_limits(LONGEST_WAIT));
}

// A failure of kind `Body` means that a reply had begun, and an error that holds no
// `TransportError` is not counted as silence either.
bool no_reply(const Error& error) {
  const auto* failure = error.find<http::TransportError>();
  return failure && failure->kind != http::TransportError::Kind::Body;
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
  // A document is bounded in all, so that a trickle cannot hold it open for ever.
  auto body = http::fetch_document(upstream_client(), std::string(url), LARGEST_DOCUMENT);
  // No reply at all is what "fetching" says already: the connection to the source failed.
  if (!body && no_reply(body.error())) return body.error();
  return TRY(std::move(body).context("{} {}", reading, url));
}

Result<BlobDigests> lumvex_stream_digests(std::string_view url, uint64_t expected) {
  const auto client = upstream_client();
  const auto total = http::longest_transfer(client, expected);
  auto reply = TRY(http::get_success(client, {.url = std::string(url), .timeout = total}));

  crypto::Hasher sha256(crypto::Algorithm::Sha256);
  crypto::Hasher sha1(crypto::Algorithm::Sha1);
  // One piece more than expected, without wrapping: for an `expected` of UINT64_MAX the added part
  // is 0.
  const uint64_t most = expected + std::min<uint64_t>(BLOB_PIECE, UINT64_MAX - expected);
  uint64_t size = 0;
  // An overlong body is not read to its end. The loop stops once `size` is past `most`, which
  // leaves partial digests but a size above `expected`, so the comparison with the manifest fails
  // on the size.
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
  // Compared first, so that a wrong length is reported as such and not as a differing digest.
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

// Shares the document limit of 16 << 20, that is 16,777,216 bytes, but uses the caller's client
// and its time limits.
Result<std::string> fetch_bytes(const http::Client& client, std::string_view url) {
  return http::fetch_document(client, std::string(url), LARGEST_DOCUMENT);
}

}  // namespace corveladm::commands
