#include "corveladm/release/install.hpp"

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/release/channel_args.hpp"
#include "corveladm/commands/release/commands.hpp"
#include "corveladm/release/channel.hpp"
#include "corveladm/release/cluster_channel.hpp"

namespace corveladm::commands {
namespace {

struct Install {
  ChannelArgs channel;
  std::optional<std::string> revision;
  bool list = false;

  void declare(Args& a) {
    a.flatten(channel);
    a.add(revision, "--revision <REVISION>",
          "Install from a sealed revision's frozen snapshot rather than the moving channel "
          "pointer. See `corveladm channel revisions`");
    a.add(list, "--list", "List channel contents + installed status; do not install").required();
  }
};

Result<> install(Context& ctx, const Install& args) {
  auto url = args.channel.channel_url;
  if (auto cluster = TRY(release::cluster_default(ctx.connection, url, args.channel.channel))) {
    url = std::move(cluster);
  }
  const auto manifest_url =
      TRY(release::resolve_channel_url(url, args.channel.channel, std::nullopt, args.revision));
  const auto manifest = TRY(release::fetch_and_verify_channel(manifest_url));
  return release::print_channel_listing(manifest);
}

}  // namespace

constinit const Command INSTALL =
    command<install>("install",
                     "Install a zone image or GZ agent from the release channel onto "
                     "this host")
        .details(
            "With `--list`, enumerates channel contents alongside installed status: each image, "
            "whether the host's image tool has it, and each agent with the stamp it runs.");

}  // namespace corveladm::commands
