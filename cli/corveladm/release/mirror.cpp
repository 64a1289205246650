/*
 * Copies one remote artifact into the blob store by way of a private temporary file, and cuts a
 * channel URL down to its base. The body is hashed and written in one pass, compared with the
 * expected digest where there is one, and only then uploaded. The store reports the digest of what
 * it sent, which is compared again, so the caller gets a URL only when both agree.
 */
#include "corveladm/release/mirror.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-channel/names.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-http/fetch.hpp"
#include "host-resources/http.hpp"

namespace corveladm::release {

Result<StoredArtifact> mirror_remote_artifact(const http::Client& http,
                                              const blob::BlobStore& store, std::string_view prefix,
                                              const http::Url& source,
                                              std::optional<std::string_view> expected,
                                              std::optional<uint64_t> size) {
  const auto path = channel::mirror_artifact_key(source);
  if (!path) return fail("artifact URL {} has no usable path", source.to_string());
  if (expected && expected->empty())
    return fail(
        "{}: the manifest gives no sha256, and an artifact is only mirrored against its digest",
        source.to_string());

  // The folder and all it holds go on every way out; the file is written through the one
  // descriptor that created it.
  const auto folder = TRY(TempDir::create().context("create artifact download temp file"));
  const Path download = folder.path() / "artifact";
  Descriptor file = TRY(open_file(download, O_WRONLY | O_CREAT | O_EXCL, OWNER_ONLY)
                            .context("create artifact download temp file"));

  auto reply = TRY(http::get_success(http, source.to_string()));

  crypto::Hasher hasher(crypto::Algorithm::Sha256);
  // The stream hands back one error for a failed read and a failed write alike; this flag tells
  // them apart for the message.
  bool written = true;
  uint64_t received_bytes = 0;
  const auto sink = [&](std::string_view piece) -> Result<> {
    received_bytes += piece.size();
    // Checked before the piece is hashed or written, so the piece that crosses the limit never
    // reaches the file. With a size given, stream_sized keeps the bound instead.
    if (!size && received_bytes > host_resources::http::LARGEST_DOCUMENT) {
      return Error::of(http::BodyTooLarge{host_resources::http::LARGEST_DOCUMENT});
    }
    hasher.update(piece);
    const auto wrote = write_all(file.get(), piece);
    if (!wrote) written = false;
    return wrote;
  };
  const auto received = size ? http::stream_sized(reply, *size, sink) : reply.stream(sink);
  if (!received)
    return received.error().context(written ? fmt::format("reading body of {}", source.to_string())
                                            : "write artifact download temp file");
  // Flushed and closed before the path goes to the upload, so that a late write error ends the run
  // here.
  if (::fsync(file.get()) != 0) return last_os_error().context("flush artifact download temp file");
  file.close();

  const std::string digest = hasher.finish_hex();
  if (expected && *expected != digest)
    return fail("{}: downloaded sha256 {} does not match manifest {}", source.to_string(), digest,
                *expected);

  const std::string key = fmt::format("{}/artifacts/{}", prefix, *path);
  const auto sent = store.put_file_digested(key, download);
  if (!sent) return sent.error().context(fmt::format("upload {}", source.to_string()));
  // The upload works from the path, not from the bytes hashed above, so its digest is held against
  // theirs.
  if (sent->sha256 != digest)
    return fail("{}: the download changed before it was uploaded; nothing has been signed",
                source.to_string());

  auto url = TRY(http::Url::parse(store.url_for_key(key)).context("parse uploaded artifact URL"));
  println("  mirrored {} ({} bytes)", key, sent->size);
  return StoredArtifact{std::move(url), digest, sent->size};
}

Result<std::string> upstream_channel_base(std::string_view channel_url) {
  const auto at = channel_url.rfind("/channels/");
  if (at == std::string_view::npos)
    return fail("channel URL {} has no /channels/ segment", quote(channel_url));
  return std::string(channel_url.substr(0, at));
}

}  // namespace corveladm::release
