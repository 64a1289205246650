// Images and release-channel artifacts in one bucket of the object store's S3 interface.
//
// Every request goes to a presigned URL and is sent once. Uploads are streamed, never held in
// memory. A store is immutable and may be used from any number of threads. Every failure carries a
// `BlobError`.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-crypto/file_digest.hpp"
#include "corvel-http/client.hpp"
#include "lumvex-blob-dorva/error.hpp"
#include "lumvex-blob-dorva/presign.hpp"

namespace corvel::blob {

class BlobStore {
 public:
  /// The bucket is addressed by path, as a relative link from `endpoint`. The caller's client
  /// decides whom to trust and how long to wait.
  static Result<BlobStore> new_with_client(const http::Url& endpoint, std::string region,
                                           std::string bucket, std::string access_key_id,
                                           std::string secret_access_key, http::Client http,
                                           const Clock& clock = system_clock());

  /// The key of an image's file.
  static std::string key_for(const Uuid& image);

  /// Unsigned URLs, for a bucket that anybody may read. The key is not escaped.
  std::string url_for(const Uuid& image) const;
  std::string url_for_key(std::string_view key) const;
  std::string url_prefix() const;

  /// Signed URLs of an image's file; the first holds for an hour.
  http::Url presign_put(const Uuid& image) const;
  http::Url presign_put_ttl(const Uuid& image, Duration ttl) const;
  http::Url presign_get_ttl(const Uuid& image, Duration ttl) const;

  /// A key that begins with "/", has a ".." segment or names no object is refused.
  Result<> put_body(std::string_view key, http::Upload body) const;
  Result<> put_body(std::string_view key, std::string body) const;
  Result<> put_file(std::string_view key, const Path& path) const;
  /// The same, with the digest of the bytes that were sent, which may not be what the file held
  /// before or holds after.
  Result<crypto::ContentDigest> put_file_digested(std::string_view key, const Path& path) const;

  /// Lifts the bucket's public-access block, and replaces its policy with one that lets anybody
  /// read every object.
  Result<> ensure_public_read() const;

 private:
  BlobStore(http::Url base, std::string bucket, Presigner presigner, http::Client http,
            const Clock& clock);

  Result<http::Url> object_url(std::string_view key) const;
  http::Url subresource_url(std::string_view name) const;
  Result<> put_object(std::string_view key, uint64_t size, http::Request request) const;
  Result<> send_signed(const http::Url& url, http::Request request) const;

  http::Url base_;
  std::string bucket_;
  Presigner presigner_;
  http::Client http_;
  const Clock* clock_;
};

/// Uploads a file to a URL that somebody else has signed, and gives the digest of the bytes that
/// were sent, which may not be what the file held before or holds after.
Result<crypto::ContentDigest> put_file_presigned(const http::Client& http, std::string_view url,
                                                 const Path& path);

/// The text of a reply, cut to 512 bytes between characters; empty when it cannot be read.
std::string error_body(http::Response& reply);

/// The URL without its query, and so fit to show.
std::string unsigned_(http::Url url);

}  // namespace corvel::blob
