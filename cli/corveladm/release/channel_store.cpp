/*
 * Opens the object store that holds a channel and writes to it. `ChannelStoreTarget::open` builds
 * the client and a trimmed prefix, which the upload functions put in front of their keys.
 * Artifacts go up first through `upload_artifact`, whose results belong in the manifest, and
 * `publish_channel_files` comes last, once the signatures exist.
 */
#include "corveladm/release/channel_store.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-crypto/file_digest.hpp"
#include "corvel-tls/client.hpp"

namespace corveladm::release {

Result<std::pair<blob::BlobStore, std::string>> ChannelStoreTarget::open() const {
  const auto endpoint = http::Url::parse(s3_endpoint);
  if (!endpoint)
    return endpoint.error().context(fmt::format("parse S3 endpoint {}", quote(s3_endpoint)));

  auto roots = tls::build_root_cert_store_blocking();
  (void)tls::add_anchors_pem(roots, extra_anchors_pem);
  auto options =
      tls::bounded_client_options(client::fetch_limits(), tls::client_config(std::move(roots)));
  if (resolve_override)
    options.pins.push_back({.host = resolve_override->first, .address = resolve_override->second});

  auto store = blob::BlobStore::new_with_client(
      *endpoint, region, bucket, access_key, secret_key.expose(), http::Client(std::move(options)));
  if (!store) return fail("build S3 client: {}", store.error().message());
  // Outer slashes are trimmed because the callers add their own: "/channel/" becomes "channel",
  // which gives keys such as "channel/artifacts/x".
  return std::pair{std::move(*store), std::string(trim_end(trim_start(prefix, '/'), '/'))};
}

Result<StoredArtifact> upload_artifact(const blob::BlobStore& store, std::string_view prefix,
                                       const Path& path) {
  const std::string shown = from_utf8_lossy(path.native());
  const std::string name = path.filename().native();
  // The file name becomes the last part of the key, so it must be a real name in valid UTF-8. A
  // path that ends in a slash or in ".." is refused.
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name))
    return fail("artifact path {} has no filename", shown);
  const std::string key = fmt::format("{}/artifacts/{}", prefix, name);

  // The file is read twice, once here and once by the upload, and the two digests with their sizes
  // must agree. A file rewritten in between is refused, so its digest does not reach a manifest.
  const auto read = TRY(crypto::digest_file(path));
  const auto sent = store.put_file_digested(key, path);
  if (!sent) return sent.error().context(fmt::format("upload {}", shown));
  if (*sent != read)
    return fail(
        "{} changed while it was uploaded: it read as {} bytes with sha256 {}, and {} bytes with "
        "sha256 {} were sent. Nothing has been signed; publish again once the file is still",
        shown, read.size, read.sha256, sent->size, sent->sha256);

  auto url = TRY(http::Url::parse(store.url_for_key(key)).context("parse uploaded artifact URL"));
  println("  uploaded {} ({} bytes)", key, sent->size);
  // The key holds only the file name, so two artifacts with the same name in different directories
  // would share one object.
  return StoredArtifact{std::move(url), sent->sha256, sent->size};
}

Result<> put_channel_object(std::string body, const blob::BlobStore& store, std::string_view prefix,
                            std::string_view name) {
  return store.put_body(fmt::format("{}/{}", prefix, name), std::move(body))
      .context(fmt::format("upload {}/{}", prefix, name));
}

// Each signature goes up before the file it signs, because readers fetch the file first and its
// signature second: one who gets the new manifest then finds the new signature already there. The
// manifest is last of all, so a failure at an earlier step leaves the previous manifest object in
// place.
Result<> publish_channel_files(ChannelFiles files, const blob::BlobStore& store,
                               std::string_view prefix, std::string_view channel) {
  TRY(put_channel_object(std::move(files.install_signature), store, prefix, "install.sh.minisig"));
  TRY(put_channel_object(std::move(files.install_script), store, prefix, "install.sh"));
  TRY(put_channel_object(std::move(files.manifest_signature), store, prefix,
                         fmt::format("channels/{}.json.minisig", channel)));
  return put_channel_object(std::move(files.manifest), store, prefix,
                            fmt::format("channels/{}.json", channel));
}

}  // namespace corveladm::release
