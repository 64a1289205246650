/*
 * Asks the control plane which channel the data center follows and where the cluster's own copy of
 * it lies. The upstream setting serves both answers: it is the default for a command that names no
 * channel, and it goes into the in-cluster manifest URL. A failed request ends a function with an
 * error, whereas a blank setting is an ordinary empty result.
 */
#include "corveladm/release/cluster_channel.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/core.hpp"
#include "corvel-admin-client/images.hpp"
#include "corvel-base/text.hpp"
#include "corvel-channel/names.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm::release {

Result<std::optional<std::string>> cluster_upstream_url(const Client& client) {
  const auto entry = TRY(client.config_view()
                             .key(std::string(UPSTREAM_URL_KEY))
                             .send()
                             .context("read the {} config key", UPSTREAM_URL_KEY));
  const auto text = entry.value.as_string();
  // A value of another type counts as unset, the same as a blank one, so callers have only the
  // optional to test.
  if (!text) return std::nullopt;
  const auto trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Result<std::pair<std::string, std::string>> resolve_in_cluster_channel(const Client& client) {
  const auto store = TRY(client.image_object_store_view().send().context(
      "read the cluster's image object-store binding"));
  // Tested before the other two requests, since without both parts there is no URL to form.
  if (!store.endpoint || !store.bucket) {
    return fail(
        "no in-cluster channel: the cluster has no image object store configured (the dorva "
        "storage tail has not converged). Publish one first with `corveladm channel refresh` "
        "(connected) or `corveladm channel import` (air-gapped), or update from the public "
        "channel without --in-cluster.");
  }
  // An unset upstream does not stop here: the empty optional is passed on to the URL's builder.
  const auto upstream = TRY(cluster_upstream_url(client));
  const auto key = TRY(client.channel_signing_key_ensure().send().context(
      "fetch the cluster's DC channel-signing public key"));
  return std::pair{in_cluster_manifest_url(*store.endpoint, *store.bucket, upstream),
                   key.public_key};
}

Result<std::optional<std::string>> cluster_default(const ConnectionOptions& connection,
                                                   const std::optional<std::string>& channel_url,
                                                   const std::optional<std::string>& channel) {
  // Returns before a session is resolved, so a command that names its channel does not depend on
  // the control plane.
  if (channel_url || channel) return std::nullopt;
  const auto session = TRY(Session::resolve(connection)
                               .context("no --channel given, and the cluster's channel could not "
                                        "be read; pass `--channel stable` "
                                        "(or `edge`, or `--channel-url URL`)"));
  const auto client = TRY(session.client());
  auto url = TRY(cluster_upstream_url(client));
  // When nothing is set, nothing is printed, and the caller has to choose a channel itself.
  if (url) println("channel {} (from {})", channel::channel_name(*url), UPSTREAM_URL_KEY);
  return url;
}

}  // namespace corveladm::release
