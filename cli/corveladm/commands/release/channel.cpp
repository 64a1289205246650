#include "corveladm/release/channel.hpp"

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/release/channel_args.hpp"
#include "corveladm/commands/release/commands.hpp"
#include "corveladm/release/cluster_channel.hpp"
#include "corveladm/release/install.hpp"

namespace corveladm::commands {
namespace {

struct Revisions {
  ChannelArgs channel;

  void declare(Args& a) { a.flatten(channel); }
};

Result<> channel_revisions(Context& ctx, const Revisions& args) {
  const auto& [channel_url, channel] = args.channel;
  auto cluster = TRY(release::cluster_default(ctx.connection, channel_url, channel));
  const auto url =
      TRY(release::resolve_channel_url(channel_url, channel, std::move(cluster), std::nullopt));
  return release::list_revisions(url);
}

constexpr Command COMMANDS[] = {
    command<channel_revisions>("revisions",
                               "List the channel's sealed revisions (newest first), marking the "
                               "one the moving pointer currently advertises"),
};

}  // namespace

constinit const Command CHANNEL =
    group("channel", "Work with the signed release channel", COMMANDS)
        .details(
            "Work with the release channel: list the sealed revisions an operator can pin or "
            "roll back to with `--revision`.");

}  // namespace corveladm::commands
