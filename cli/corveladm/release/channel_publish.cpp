/*
 * Turns a local dist tree into a signed channel in the object store.
 * `publish_channel_from_image_dir` checks that the tree is complete, uploads the artifacts, and
 * rewrites each entry from its local file URL to the stored URL, digest and size. Only then is the
 * manifest serialised, signed by the control plane and handed over with the install script. The
 * order matters because the manifest has to describe what was really uploaded.
 */
#include "corveladm/release/channel_publish.hpp"

#include <filesystem>

#include "corvel-admin-client/core.hpp"
#include "corvel-base/clock.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-channel/types.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-http/percent.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/release/local_dir.hpp"
#include "corveladm/release/self_update.hpp"
#include "corveladm/release/this_build.hpp"

namespace corveladm::release {
namespace {

std::string shown(const Path& path) {
  return from_utf8_lossy(path.native());
}

/// The last line of a minisign public-key file: the key itself.
std::string_view key_line(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::string_view line = text.substr(text.rfind('\n') + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

/// Both uploads of an image, its manifest file first.
Result<> upload_image(const blob::BlobStore& store, std::string_view prefix,
                      const std::string& name, channel::ImageEntry& image) {
  // Both paths are resolved before either upload, so an entry with an unusable URL sends nothing.
  // They must also be read before the lines below overwrite the URLs.
  const Path manifest = TRY(file_url_path(image.manifest_url, name));
  const Path content = TRY(file_url_path(image.content_url, name));
  image.manifest_url = TRY(upload_artifact(store, prefix, manifest)).url;
  auto stored = TRY(upload_artifact(store, prefix, content));
  image.content_url = std::move(stored.url);
  // The digest and size describe the content file alone; for the image's manifest file only the
  // URL is kept.
  image.sha256 = std::move(stored.sha256);
  image.size_bytes = stored.size;
  return {};
}

Result<> upload_agent(const blob::BlobStore& store, std::string_view prefix,
                      const std::string& name, channel::AgentEntry& agent) {
  auto stored = TRY(upload_artifact(store, prefix, TRY(file_url_path(agent.url, name))));
  agent.url = std::move(stored.url);
  agent.sha256 = std::move(stored.sha256);
  agent.size_bytes = stored.size;
  return {};
}

}  // namespace

Result<std::string> channel_sign_remote(const Client& client, std::string_view payload) {
  const admin::ChannelSignRequest body{.payload_base64 = crypto::base64_encode(payload)};
  auto signed_ = client.channel_sign().body(body).send();
  if (!signed_)
    return signed_.error().context("sign payload with the cluster's DC channel-signing key");
  return std::move(signed_->signature);
}

Result<std::string> publish_channel_from_image_dir(const Client& client,
                                                   const ChannelStoreTarget& target,
                                                   const Path& image_dir, std::string_view channel,
                                                   std::string_view publisher) {
  const auto [store, prefix] = TRY(target.open());

  // Makes sure that the signing key exists before anything is uploaded, so a cluster that cannot
  // provide one fails early.
  const auto key = TRY(client.channel_signing_key_ensure().send().context(
      "ensure the cluster's DC channel-signing key"));
  println("Signing with the cluster's DC channel key: {}", key_line(key.public_key));

  const Path script = image_dir / "install.sh";
  std::error_code ignored;
  // The error code keeps the check from throwing. A path that cannot be examined counts as missing
  // and gives the same message.
  if (!std::filesystem::is_regular_file(script, ignored))
    return fail(
        "no install.sh in {}: the dist tree ships it beside the artifacts it installs — rebuild "
        "with `make dist` (or copy tools/install.sh in)",
        shown(image_dir));
  const auto tarball = TRY(find_local_tarball(image_dir));
  if (!tarball)
    return fail("no corveladm-<stamp>.tar.gz in {}: rebuild with `make dist`", shown(image_dir));
  auto images = TRY(load_local_images(image_dir));
  auto agents = TRY(load_local_agents(image_dir));
  const auto agent = agents.find("corvelagent");
  if (agent == agents.end())
    return fail(
        "no corvelagent tarball in {}: an imported channel without the agent cannot enroll CNs",
        shown(image_dir));
  // The agent's stamp names the revision of the whole channel, and is also written as the stamp of
  // the program's entry below. It is copied because `agents` is moved into the manifest later.
  const std::string revision = agent->second.stamp;

  // Entries are changed in place, so these loops must finish before the maps are moved into the
  // manifest, which would otherwise carry file URLs of this machine. A failure here leaves the
  // artifacts already sent in the store, but no channel file has been written yet.
  for (auto& [name, image] : images) TRY(upload_image(store, prefix, name, image));
  for (auto& [name, entry] : agents) TRY(upload_agent(store, prefix, name, entry));
  auto program = TRY(upload_artifact(store, prefix, tarball->second));

  channel::ChannelManifest manifest{
      .channel = std::string(channel),
      .updated_at = system_clock().now(),
      .publisher = std::string(publisher),
      .revision = revision,
      .images = std::move(images),
      .agents = std::move(agents),
  };
  manifest.corveladm.emplace(std::string(CURRENT_TARGET),
                             channel::CliEntry{.stamp = revision,
                                               .url = std::move(program.url),
                                               .sha256 = std::move(program.sha256),
                                               .size_bytes = program.size});
  // Serialised once: the same string is signed and then published, because a second rendering that
  // differed by one byte would not match the signature. It may be moved into `files` only after
  // signing.
  std::string manifest_bytes = record::to_json_pretty(manifest);

  ChannelFiles files;
  files.manifest_signature = TRY(channel_sign_remote(client, manifest_bytes));
  files.manifest = std::move(manifest_bytes);
  files.install_script = TRY(read_file(script).context(fmt::format("read {}", shown(script))));
  files.install_signature = TRY(channel_sign_remote(client, files.install_script));
  TRY(publish_channel_files(std::move(files), store, prefix, channel));

  std::string base = store.url_for_key(prefix);
  println("Published channel {} to {}", quote(channel), base);
  return base;
}

Result<Path> file_url_path(const http::Url& url, std::string_view name) {
  if (url.scheme() != "file")
    return fail("{}: expected a file:// URL from --image-dir, got {}", name, url.to_string());
  const bool local = url.host().empty() || url.host() == "localhost";
  if (!local || url.cannot_be_a_base())
    return fail("{}: cannot convert {} to a path", name, url.to_string());
  std::string path;
  for (const auto& segment : url.path_segments()) path += "/" + http::percent_decode(segment);
  return Path(path);
}

}  // namespace corveladm::release
