// The two options by which a command names a release channel.
#pragma once

#include <optional>
#include <string>

#include "corvel-args/args.hpp"

namespace corveladm::commands {

struct ChannelArgs {
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;

  void declare(corvel::args::Args& a,
               std::string_view url_help = "Override the channel manifest URL") {
    a.add(channel_url, "--channel-url <CHANNEL_URL>", url_help);
    a.add(channel, "--channel <CHANNEL>",
          "Named channel shorthand (`edge`, `stable`, …); `--channel-url` wins");
  }
};

}  // namespace corveladm::commands
