/*
 * Puts objects into one S3 bucket and hands out signed and plain URLs for them. A key becomes a
 * checked URL in `object_url`, then `put_object` passes the request to `send_signed`, which signs
 * it for the current time, sends it and turns a refusal into a typed error. Files travel through
 * nested read callbacks, so a digest covers the bytes as they are read for sending and is complete
 * only after the send. URLs lose their query before an error shows them.
 */
#include "lumvex-blob-dorva/store.hpp"

#include <algorithm>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-record/json.hpp"

namespace corvel::blob {
namespace {

using Kind = BlobError::Kind;
using http::Method;

constexpr Logger LOG{"lumvex_blob_dorva"};

/// For the URLs that the store uses itself, at once.
constexpr Duration OWN_REQUEST_TTL = 900s;
constexpr Duration UPLOAD_URL_TTL = 3600s;
constexpr size_t FILE_READ_SIZE = 4096;
/// What a refusal quotes of its body: enough for an S3 error's code and message.
constexpr size_t LONGEST_ERROR_BODY = 512;
/// An S3 refusal is a short XML document.
constexpr size_t LONGEST_REFUSAL = 64 << 10;

Error failure_over(const Error& cause, Kind kind) {
  return cause.wrapped_in(BlobError{kind, cause.message()});
}

Error refusal(Kind kind, std::string url, const http::Response& reply, std::string body) {
  return Error::of(
      BlobError{kind, std::move(url), static_cast<uint16_t>(reply.status()), std::move(body)});
}

Result<http::Url> bucket_url(const http::Url& endpoint, const std::string& bucket) {
  if (endpoint.host().empty()) return fail("Url is missing the `host`");
  if (!endpoint.is_http()) return fail("unsupported Url scheme");
  return endpoint.join(bucket + '/');
}

Result<http::Upload> stream_file(const Path& path) {
  const auto file = http::Upload::from_file(path);
  if (!file) return failure_over(file.error(), Kind::Io);

  // The callback holds its own copy of the reader, because `file` is gone by the time the body is
  // sent. It asks for at most 4096 bytes at a time, however large the sender's buffer is.
  const auto read = [read = file->read](char* buffer, size_t capacity) {
    return read(buffer, std::min(capacity, FILE_READ_SIZE));
  };
  return http::Upload{file->size, read};
}

/// The file's stream, hashed as it is sent. The hasher holds the digest once the body has gone.
Result<http::Upload> hashed_stream(const Path& path,
                                   const std::shared_ptr<crypto::Hasher>& hasher) {
  auto body = TRY(stream_file(path));
  body.read = [read = std::move(body.read), hasher](char* buffer,
                                                    size_t capacity) -> Result<size_t> {
    const size_t count = TRY(read(buffer, capacity));
    // Only the first `count` bytes were filled by this read, so only they are hashed. The hasher
    // is shared because the caller finishes it after the upload has been moved away.
    hasher->update({buffer, count});
    return count;
  };
  return body;
}

Result<http::Response> send(const http::Client& http, http::Request request) {
  auto reply = http.send(std::move(request));
  // A transport error may quote the presigned URL, so the query is removed before the error is
  // wrapped.
  if (!reply) return failure_over(http::without_query(reply.error()), Kind::Http);
  return reply;
}

/// A reply that cannot be read must not hide its status; one that does not end is read no
/// further than this.
std::string text_of(http::Response& reply) {
  return from_utf8_lossy(http::body_excerpt(reply, LONGEST_REFUSAL));
}

std::string public_read_policy(const std::string& bucket) {
  return R"({"Version":"2012-10-17","Statement":[{"Sid":"PublicRead","Effect":"Allow",)"
         R"("Principal":"*","Action":"s3:GetObject","Resource":)" +
         record::to_json("arn:aws:s3:::" + bucket + "/*") + "}]}";
}

}  // namespace

// Only the clock's address is kept, so the clock must outlive the store and its copies.
BlobStore::BlobStore(http::Url base, std::string bucket, Presigner presigner, http::Client http,
                     const Clock& clock)
    : base_(std::move(base)),
      bucket_(std::move(bucket)),
      presigner_(std::move(presigner)),
      http_(std::move(http)),
      clock_(&clock) {}

Result<BlobStore> BlobStore::new_with_client(const http::Url& endpoint, std::string region,
                                             std::string bucket, std::string access_key_id,
                                             std::string secret_access_key, http::Client http,
                                             const Clock& clock) {
  const auto base = bucket_url(endpoint, bucket);
  if (!base) return Error::of(BlobError{Kind::BadBucket, base.error().message()});

  Presigner presigner{std::move(region), std::move(access_key_id),
                      Secret(std::move(secret_access_key))};
  return BlobStore(*base, std::move(bucket), std::move(presigner), std::move(http), clock);
}

std::string BlobStore::key_for(const Uuid& image) {
  return fmt::format("{}/file", image);
}

std::string BlobStore::url_for(const Uuid& image) const {
  return url_for_key(key_for(image));
}

std::string BlobStore::url_for_key(std::string_view key) const {
  return url_prefix().append(trim_start(key, '/'));
}

std::string BlobStore::url_prefix() const {
  return fmt::format("{}/", trim_end(base_.to_string(), '/'));
}

// Slashes and dots stay unescaped, so joining would let a leading slash or a `..` segment lead out
// of the bucket; both are refused on the raw key. Whole segments are compared, so `..a` is
// allowed. An escape in the key is plain text: `%2e` is sent as `%252e`. Keys such as an empty one
// or `./` resolve to the base itself, which is no object.
Result<http::Url> BlobStore::object_url(std::string_view key) const {
  const bool leaves = key.starts_with('/') || std::ranges::count(split(key, "/"), "..") > 0;
  auto url = base_.join(http::percent_encode_except(key, "-._~/"));
  if (url && !leaves && *url != base_) return url;

  return Error::of(BlobError{
      Kind::BadKey, fmt::format("{} does not name an object inside the bucket", quote(key))});
}

http::Url BlobStore::subresource_url(std::string_view name) const {
  auto url = base_;
  url.append_query(name, "");
  return url;
}

http::Url BlobStore::presign_put(const Uuid& image) const {
  return presign_put_ttl(image, UPLOAD_URL_TTL);
}

http::Url BlobStore::presign_put_ttl(const Uuid& image, Duration ttl) const {
  // The result is used unchecked because an image's key, a UUID and `/file`, has none of the forms
  // that `object_url` refuses.
  return presigner_.presign(Method::Put, *object_url(key_for(image)), clock_->now(), ttl);
}

http::Url BlobStore::presign_get_ttl(const Uuid& image, Duration ttl) const {
  return presigner_.presign(Method::Get, *object_url(key_for(image)), clock_->now(), ttl);
}

/// Sends a PUT or a DELETE. What is not there to be deleted counts as deleted.
Result<> BlobStore::send_signed(const http::Url& url, http::Request request) const {
  const bool deletes = request.method == Method::Delete;
  // The method is part of what is signed, so it has to be set in the request before this call.
  request.url = presigner_.presign(request.method, url, clock_->now(), OWN_REQUEST_TTL).to_string();

  auto reply = TRY(send(http_, std::move(request)));
  if (reply.is_success() || (deletes && reply.status() == 404)) return {};
  return refusal(deletes ? Kind::DeleteFailed : Kind::PutFailed, unsigned_(url), reply,
                 error_body(reply));
}

Result<> BlobStore::put_object(std::string_view key, uint64_t size, http::Request request) const {
  // The key is checked first, so a refused one is neither logged nor sent.
  const auto url = TRY(object_url(key));
  LOG.info("S3 PUT key={} size={}", key, size);
  request.method = Method::Put;
  return send_signed(url, std::move(request));
}

Result<> BlobStore::put_body(std::string_view key, http::Upload body) const {
  // The size must be read before the body is moved into the request.
  const uint64_t size = body.size;
  return put_object(key, size, {.upload = std::move(body)});
}

Result<> BlobStore::put_body(std::string_view key, std::string body) const {
  const uint64_t size = body.size();
  return put_object(key, size, {.body = std::move(body)});
}

Result<> BlobStore::put_file(std::string_view key, const Path& path) const {
  return put_body(key, TRY(stream_file(path)));
}

Result<crypto::ContentDigest> BlobStore::put_file_digested(std::string_view key,
                                                           const Path& path) const {
  auto hasher = std::make_shared<crypto::Hasher>(crypto::Algorithm::Sha256);
  auto body = TRY(hashed_stream(path, hasher));
  const uint64_t size = body.size;
  TRY(put_body(key, std::move(body)));
  // The digest may be finished only after the upload has succeeded; earlier, the hasher would not
  // have seen the whole body.
  return crypto::ContentDigest{hasher->finish_hex(), size};
}

Result<> BlobStore::ensure_public_read() const {
  // The block goes first because S3 can reject a public policy while it is in force. Nothing is
  // rolled back: if the policy then fails, the block stays lifted.
  TRY(send_signed(subresource_url("publicAccessBlock"), {.method = Method::Delete}));
  return send_signed(subresource_url("policy"),
                     {.method = Method::Put, .body = public_read_policy(bucket_)});
}

// The URL is sent exactly as given, since a change to it could break its signature.
Result<crypto::ContentDigest> put_file_presigned(const http::Client& http, std::string_view url,
                                                 const Path& path) {
  auto hasher = std::make_shared<crypto::Hasher>(crypto::Algorithm::Sha256);
  auto body = TRY(hashed_stream(path, hasher));
  const uint64_t size = body.size;

  auto reply =
      TRY(send(http, {.method = Method::Put, .url = std::string(url), .upload = std::move(body)}));
  if (reply.is_success()) return crypto::ContentDigest{hasher->finish_hex(), size};
  // Without a `?`, `find` gives `npos` and the whole URL is kept.
  return refusal(Kind::PutFailed, std::string(url.substr(0, url.find('?'))), reply,
                 error_body(reply));
}

std::string error_body(http::Response& reply) {
  auto text = text_of(reply);
  // In UTF-8 the second and later bytes of a character have the form 10xxxxxx.
  const auto continues_a_character = [&](size_t at) { return (text[at] & 0xC0) == 0x80; };

  // Steps back to the start of the character that the limit would split. For an `x` followed by
  // many two-byte characters, byte 512 is a second byte, so the cut moves to 511. A short text
  // stops at once on the string's closing null, and valid UTF-8 never begins with a continuation
  // byte, so the loop cannot pass the start.
  size_t end = std::min(text.size(), LONGEST_ERROR_BODY);
  while (continues_a_character(end)) --end;
  text.resize(end);
  return text;
}

std::string unsigned_(http::Url url) {
  url.set_query(std::nullopt);
  return url.to_string();
}

}  // namespace corvel::blob
