/*
 * Works out the URL of a channel document, then downloads it with its detached signature and
 * checks the two before parsing. The URL helpers are plain string operations that build on
 * `without_json` and the public channel base. The fetch functions share one order: body,
 * signature, verification, parse, and a failure at any step means that the later ones do not run.
 */
#include "corveladm/release/channel.hpp"

#include "corvel-base/log.hpp"
#include "corvel-channel/names.hpp"
#include "corvel-channel/verify.hpp"
#include "corvel-settings/settings.hpp"
#include "host-resources/http.hpp"

namespace corveladm::release {
namespace {

constexpr Logger LOG{"corveladm::channel"};
constexpr std::string_view JSON = ".json";

using host_resources::http::http_get;
using host_resources::http::LARGEST_SIGNATURE;

std::optional<std::string_view> without_json(std::string_view url) {
  if (!url.ends_with(JSON)) return std::nullopt;
  return url.substr(0, url.size() - JSON.size());
}

}  // namespace

std::string_view default_channel_base() {
  return settings::CHANNEL_BASE_URL;
}

std::string manifest_context(std::string_view url) {
  return fmt::format(
      "fetching channel manifest {}\n  (named channels: `--channel stable` (released) or "
      "`--channel edge` (rolling pre-release))",
      url);
}

// Takes the first source that is present and ignores the rest without complaint, so an explicit
// URL wins over a channel name. Having no source at all is an error, even when a revision is
// given.
Result<std::string> resolve_channel_url(std::optional<std::string> channel_url,
                                        std::optional<std::string> channel,
                                        std::optional<std::string> cluster_default,
                                        std::optional<std::string> revision) {
  std::string url;
  if (channel_url) {
    url = std::move(*channel_url);
  } else if (channel) {
    url = channel_name_to_url(*channel);
  } else if (cluster_default) {
    url = std::move(*cluster_default);
  } else {
    return fail(
        "no release channel: pass `--channel stable` (or `edge`, or `--channel-url URL`), or set "
        "the cluster's with `corveladm config set {} URL`",
        "channel.upstream_url");
  }
  // Without a revision the URL is returned as it stands, so it need not end in ".json".
  if (!revision) return url;

  // The revision becomes a segment of the URL, so it must be one.
  TRY(channel::validate_revision(*revision).context("--revision {}", *revision));
  if (!without_json(url)) {
    return fail("--revision needs a channel manifest URL that ends in \".json\", not {}", url);
  }
  return channel::revision_channel_url(url, *revision);
}

std::string channel_name_to_url(std::string_view name) {
  return fmt::format("{}/{}.json", default_channel_base(), name);
}

std::string setup_default_channel_url() {
  return channel_name_to_url("edge");
}

// The index sits in a directory named after the channel: ".../stable.json" gives
// ".../stable/index.json". A URL without the ending simply gets "/index.json" appended.
std::string revision_index_url(std::string_view manifest_url) {
  return fmt::format("{}/index.json", without_json(manifest_url).value_or(manifest_url));
}

std::string in_cluster_manifest_url(std::string_view endpoint, std::string_view bucket,
                                    const std::optional<std::string>& upstream) {
  while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
  const auto name =
      channel::channel_name(upstream ? std::optional<std::string_view>(*upstream) : std::nullopt);
  return fmt::format("{}/{}/channel/channels/{}.json", endpoint, bucket, name);
}

// Tries the publisher's key first and then the extra keys in turn, stopping at the first that
// matches. A failed attempt is not reported by itself; only when no key matches is there an error,
// worded by whether extra keys were given.
Result<> verify_channel_signature(std::string_view manifest, std::string_view signature,
                                  const std::vector<std::string>& extra_keys) {
  if (channel::verify_publisher_signature(manifest, signature)) return {};
  for (const auto& key : extra_keys) {
    if (channel::verify_minisign(manifest, signature, key)) return {};
  }
  return fail("channel signature did NOT verify against the publisher pubkey{}",
              extra_keys.empty() ? "" : " or the cluster's DC channel-signing key");
}

Result<channel::ChannelManifest> fetch_and_verify_channel(const std::string& url) {
  return fetch_and_verify_channel_trusted(url, {});
}

Result<channel::ChannelManifest> fetch_and_verify_channel_trusted(
    const std::string& url, const std::vector<std::string>& extra_keys) {
  LOG.info("fetch channel channel_url={}", url);
  const auto body = TRY(http_get(url).context(manifest_context(url)));
  const auto signature = TRY(http_get(url + ".minisig", LARGEST_SIGNATURE));
  // Must stay ahead of the parse, and must be given the same bytes that are parsed, since the
  // signature covers the raw text and not the decoded manifest.
  TRY(verify_channel_signature(body, signature, extra_keys));
  return channel::parse_channel(body);
}

Result<channel::RevisionIndex> fetch_and_verify_index(const std::string& url) {
  LOG.info("fetch revision index index_url={}", url);
  const auto body = TRY(http_get(url));
  const auto signature = TRY(http_get(url + ".minisig", LARGEST_SIGNATURE));
  TRY(channel::verify_publisher_signature(body, signature)
          .context("revision index signature did NOT verify against publisher pubkey"));
  return channel::parse_revision_index(body);
}

}  // namespace corveladm::release
