/*
 * Installs one component from a verified channel manifest onto this host, or lists what the
 * manifest offers. The handler settles on a manifest URL, fetches and verifies the manifest, and
 * then branches, so a listing rests on the same verification as an install. Telling images from
 * agents is left to install_component.
 */
#include "corveladm/release/install.hpp"

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/release/channel_args.hpp"
#include "corveladm/commands/release/commands.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/release/cluster_channel.hpp"

namespace corveladm::commands {
namespace {

struct Install {
  // Optional although an install needs it, because `--list` works without a name; the handler
  // makes the check.
  std::optional<std::string> name;
  std::optional<std::string> stamp;
  ChannelArgs channel;
  std::optional<std::string> revision;
  bool list = false;

  void declare(Args& a) {
    a.add(name, "<NAME>",
          "Name of the image or agent (e.g. `corvel-platform`, `corvelagent`). Required unless "
          "`--list` is given");
    a.add(stamp, "--stamp <STAMP>",
          "Pin to a specific stamp. Channel must already point at this stamp; we refuse to "
          "download arbitrary stamps the channel doesn't currently advertise");
    a.flatten(channel);
    a.add(revision, "--revision <REVISION>",
          "Install from a sealed revision's frozen snapshot rather than the moving channel "
          "pointer. See `corveladm channel revisions`");
    a.add(list, "--list", "List channel contents + installed status; do not install");
  }
};

Result<> install(Context& ctx, const Install& args) {
  TRY(ctx.output.format());
  auto url = args.channel.channel_url;
  // A default from the cluster takes the place of the URL itself, so the resolver below gets it as
  // its first argument and an empty third one. An error in finding the default ends the command.
  if (auto cluster = TRY(release::cluster_default(ctx.connection, url, args.channel.channel))) {
    url = std::move(cluster);
  }
  const auto manifest_url =
      TRY(release::resolve_channel_url(url, args.channel.channel, std::nullopt, args.revision));
  const auto manifest = TRY(release::fetch_and_verify_channel(manifest_url));
  // Tested before the name, so `install foo --list` lists the channel and installs nothing.
  if (args.list) return release::print_channel_listing(manifest);
  if (!args.name) return fail("usage: corveladm install <name> | corveladm install --list");
  return release::install_component(manifest, manifest_url, *args.name, args.stamp);
}

}  // namespace

constinit const Command INSTALL =
    command<install>("install",
                     "Install a zone image or GZ agent from the release channel onto "
                     "this host")
        .details(
            "Install an image or agent from the signed Dorva release channel onto this host. "
            "Auto-detects whether `<name>` is a zone image (drives pelvo install) or a GZ agent "
            "tarball (extracts at /, imports SMF, enables service). With `--list`, enumerates "
            "channel contents alongside installed status.");

}  // namespace corveladm::commands
