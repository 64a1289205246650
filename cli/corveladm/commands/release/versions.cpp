/*
 * Reports which builds run across the cluster and compares them with the release channel. The
 * fleet's state is read first and is required, while the channel may be missing: read_channel then
 * warns on stderr and returns nothing, and the rows are made without targets. The view is checked
 * before any request, so a bad output option fails early.
 */
#include "corveladm/release/versions.hpp"

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/release/channel_args.hpp"
#include "corveladm/commands/release/commands.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/release/this_build.hpp"
#include "corveladm/views/release.hpp"

namespace corveladm::commands {
namespace {

struct Versions {
  ChannelArgs channel;

  void declare(Args& a) { a.flatten(channel); }
};

/// A channel that cannot be named or read leaves its targets unknown; the report still stands.
Result<std::optional<channel::ChannelManifest>> read_channel(const Client& client,
                                                             const Versions& args) {
  const auto& [channel_url, channel] = args.channel;
  std::optional<std::string> upstream;
  // The cluster is asked just when neither option is given. A failure of this request ends the
  // command, unlike the failures below, which become warnings.
  if (!channel_url && !channel) upstream = TRY(release::cluster_upstream_url(client));
  const auto url = release::resolve_channel_url(channel_url, channel, upstream, std::nullopt);
  if (!url) {
    eprintln("warning: {}", url.error().joined());
    return std::nullopt;
  }
  auto manifest = release::fetch_and_verify_channel(*url);
  if (!manifest) {
    eprintln("warning: channel not read, targets unknown: {}", manifest.error().joined());
    return std::nullopt;
  }
  return std::move(*manifest);
}

Result<> versions(Context& ctx, const Versions& args) {
  TRY(views::VERSIONS.check(ctx.output));
  const auto client = TRY(ctx.client());
  const auto fleet = TRY(release::FleetState::read(client));
  const auto manifest = TRY(read_channel(client, args));

  std::optional<std::string> target;
  // Stays empty both without a manifest and when the manifest has no build for this program's own
  // target.
  if (manifest) {
    const auto entry = manifest->corveladm.find(std::string(CURRENT_TARGET));
    if (entry != manifest->corveladm.end()) target = entry->second.stamp;
  }
  // A null manifest stands for unknown targets. The pointer borrows from the local above, which
  // outlives the call.
  const auto rows = release::version_rows(fleet, manifest ? &*manifest : nullptr, build_stamp(),
                                          target, ctx.clock.now());
  return render_list(views::VERSIONS, rows, ctx.output);
}

}  // namespace

constinit const Command VERSIONS =
    command<versions>("versions", "Show what runs where against the channel")
        .details(
            "The control plane's build and image, each node's agent and sandbox runtime, and "
            "each gateway zone against the gateway image pin, with drift marked. Targets come "
            "from the cluster's channel unless `--channel` or `--channel-url` names another.");

}  // namespace corveladm::commands
