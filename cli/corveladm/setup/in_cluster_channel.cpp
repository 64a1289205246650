/*
 * Publishes a release channel into the cluster's own object store, either from a local image
 * directory or by mirroring the upstream channel. Mirroring checks the upstream signatures, copies
 * the artifacts, points the manifest at the copies, has it signed again through the cluster's
 * client, and publishes the channel files last. A separate step seeds the cluster's setting for
 * the upstream URL.
 */
#include "corveladm/setup/in_cluster_channel.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-channel/types.hpp"
#include "corvel-channel/verify.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/fetch.hpp"
#include "corvel-record/json.hpp"
#include "corvel-settings/settings.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/release/channel_publish.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/release/mirror.hpp"
#include "corveladm/release/this_build.hpp"
#include "corveladm/setup/storage_spec.hpp"
#include "host-resources/http.hpp"

namespace corveladm::setup {
namespace {

constexpr std::string_view PREFIX = "channel";
constexpr std::string_view IMAGE_DIR_CHANNEL = "dc";
constexpr std::string_view IMAGE_DIR_PUBLISHER = "genesis";

// The text is made valid UTF-8 before its signature is checked, so a file with invalid bytes is
// verified in its converted form, not as it was served.
Result<std::string> fetch_text(const http::Client& http, const std::string& url, size_t cap) {
  return from_utf8_lossy(TRY(http::fetch_document(http, url, cap)));
}

/// A file and its detached signature, checked against the publisher's key.
Result<std::pair<std::string, std::string>> fetch_signed(const http::Client& http,
                                                         const std::string& url,
                                                         std::string_view publisher_key,
                                                         std::string_view refused) {
  // The signature is looked up beside the file: ".../install.sh" is checked with
  // ".../install.sh.minisig". Nothing is returned until the check succeeds, so callers parse and
  // publish verified text only. `refused` becomes the context of a failed check.
  auto body = TRY(fetch_text(http, url, host_resources::http::LARGEST_DOCUMENT));
  auto signature = TRY(fetch_text(http, url + ".minisig", host_resources::http::LARGEST_SIGNATURE));
  TRY(channel::verify_minisign(body, signature, publisher_key).context(std::string(refused)));
  return std::pair{std::move(body), std::move(signature)};
}

/// Copies one artifact that the manifest gives a digest of, and points its entry at the copy.
template <typename Entry>
Result<> mirror_entry(const http::Client& http, const blob::BlobStore& store,
                      std::string_view prefix, Entry& entry) {
  // The entry's own digest and size go in as the expected ones, and the stored copy's replace
  // them. A failed copy returns first and leaves the entry as it was.
  auto stored = TRY(release::mirror_remote_artifact(http, store, prefix, entry.url, entry.sha256,
                                                    entry.size_bytes));
  entry.url = std::move(stored.url);
  entry.sha256 = std::move(stored.sha256);
  entry.size_bytes = stored.size;
  return {};
}

// An image is two artifacts. The entry has a digest for the content but none for the image
// manifest, so that copy is made without one. If the content fails, manifest_url has already been
// changed; the caller then gives up on the whole manifest, so the half-changed entry is not
// published.
Result<> mirror_image(const http::Client& http, const blob::BlobStore& store,
                      std::string_view prefix, const std::string& name,
                      channel::ImageEntry& image) {
  image.manifest_url =
      TRY(release::mirror_remote_artifact(http, store, prefix, image.manifest_url, std::nullopt)
              .context("mirror image {} manifest", name))
          .url;
  auto content = TRY(release::mirror_remote_artifact(http, store, prefix, image.content_url,
                                                     image.sha256, image.size_bytes)
                         .context("mirror image {} content", name));
  image.content_url = std::move(content.url);
  image.sha256 = std::move(content.sha256);
  image.size_bytes = content.size;
  return {};
}

}  // namespace

// Fails when the plan yields no storage spec. The spec is a local value, so its fields, the keys
// among them, are moved into the target.
Result<release::ChannelStoreTarget> in_cluster_channel_target(const Plan& plan,
                                                              const DnsGenesis* dns) {
  auto spec = dorva_storage_bootstrap_spec(plan, dns);
  if (!spec) return fail("channel publish needs the registered dorvad cluster's S3 surface");
  return release::ChannelStoreTarget{
      .s3_endpoint = std::move(spec->s3_endpoint),
      .bucket = std::move(spec->bucket),
      .prefix = std::string(PREFIX),
      .region = std::move(spec->region),
      .access_key = std::move(spec->access_key_id),
      .secret_key = std::move(spec->secret_access_key),
      .extra_anchors_pem = std::move(spec->anchors_pem),
      .resolve_override = std::move(spec->resolve_pin),
  };
}

// Copies come before publication because the rewritten manifest names them: a failed copy returns
// early and publishes no channel files that point at it. What was copied before the failure is not
// removed here.
Result<std::string> mirror_upstream_channel(const Client& client, const http::Client& http,
                                            const release::ChannelStoreTarget& target,
                                            std::string_view channel_url,
                                            std::string_view publisher_key) {
  const auto [store, prefix] = TRY(target.open());

  auto [manifest_bytes, manifest_signature] =
      TRY(fetch_signed(http, std::string(channel_url), publisher_key,
                       "upstream channel signature did NOT verify against publisher pubkey"));
  auto manifest =
      TRY(channel::parse_channel(manifest_bytes).context("parse upstream channel manifest"));
  // The install script is found from the channel's URL and verified before the first artifact is
  // copied, so a bad signature on either file stops the mirror early.
  const auto base = TRY(release::upstream_channel_base(channel_url));
  auto [script, script_signature] =
      TRY(fetch_signed(http, base + "/install.sh", publisher_key,
                       "upstream install.sh signature did NOT verify against publisher pubkey"));

  for (auto& [name, image] : manifest.images) TRY(mirror_image(http, store, prefix, name, image));
  for (auto& [name, agent] : manifest.agents)
    TRY(mirror_entry(http, store, prefix, agent).context("mirror agent {}", name));
  // Only the program for this build's target is copied. Entries for other targets keep their
  // upstream URLs, and a manifest with none for this target is no error.
  if (const auto program = manifest.corveladm.find(std::string(CURRENT_TARGET));
      program != manifest.corveladm.end())
    TRY(mirror_entry(http, store, prefix, program->second)
            .context("mirror the CN corveladm tarball"));

  // Changing the URLs changes the manifest's bytes, so the upstream signature no longer fits and
  // the cluster is asked for a new one. It covers exactly this string, which must not be altered
  // between signing and publishing. The install script is unchanged and keeps its upstream
  // signature.
  std::string rewritten = record::to_json_pretty(manifest);
  release::ChannelFiles files{
      .install_script = std::move(script),
      .install_signature = std::move(script_signature),
      .manifest_signature = TRY(release::channel_sign_remote(client, rewritten)),
  };
  files.manifest = std::move(rewritten);
  TRY(release::publish_channel_files(std::move(files), store, prefix, manifest.channel));

  println("Mirrored upstream channel {} to {}", quote(manifest.channel), store.url_for_key(prefix));
  return std::move(manifest.channel);
}

Result<std::string> publish_in_cluster_channel(
    const Plan& plan, const std::function<Result<Session>()>& resolve_session,
    const DnsGenesis* dns) {
  // The target is worked out first, so a plan without storage fails before a session is resolved.
  const auto target = TRY(in_cluster_channel_target(plan, dns));
  // The session holds the local relay, if it started one, until the publication ends.
  const auto session =
      TRY(resolve_session().context("resolve a corveladm session for the channel publish"));
  const auto client = TRY(session.client());

  // An image directory takes precedence: the plan's channel URL is then not read, and the channel
  // returned is "dc". Otherwise the name comes from the upstream manifest.
  if (plan.image_dir) {
    TRY(release::publish_channel_from_image_dir(client, target, *plan.image_dir, IMAGE_DIR_CHANNEL,
                                                IMAGE_DIR_PUBLISHER));
    return std::string(IMAGE_DIR_CHANNEL);
  }
  return mirror_upstream_channel(client, tls::build_bounded_client(corvel::client::fetch_limits()),
                                 target, plan.channel_url, settings::PUBLISHER_PUBLIC_KEY);
}

// Safe to repeat: a URL already set is kept, even if it differs from `url`. A value that is
// absent, not a string, or only blanks such as "  " counts as unset and is replaced.
Result<> ensure_channel_upstream_config(const Client& client, std::string_view url) {
  const std::string key(release::UPSTREAM_URL_KEY);
  const auto entry = TRY(client.config_view().key(key).send().context("read config key {}", key));
  // Seeded wherever the readers of the setting would find no URL.
  if (const auto text = entry.value.as_string(); text && !trim(*text).empty()) return {};

  // The seeded line is printed only after the update succeeds; a failure returns with the key
  // named.
  TRY(client.config_update()
          .key(key)
          .body({.value = record::Value(url)})
          .send()
          .context("set config key {}", key));
  println("  seeded {} = {}", key, url);
  return {};
}

}  // namespace corveladm::setup
