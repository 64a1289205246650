// Where one update run takes its images and agents from: the signed release channel, or a local
// folder of built images and agent tarballs.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "corvel-channel/types.hpp"
#include "corveladm/update/components.hpp"

namespace corveladm::update {

using Images = std::map<std::string, channel::ImageEntry>;
using Agents = std::map<std::string, channel::AgentEntry>;

struct UpdateSource {
  Images images;
  Agents agents;
  /// "channel" or "--image-dir", as messages name the source.
  std::string_view label;
  /// The verified manifest's URL; nothing for a local folder.
  std::optional<std::string> channel_url;

  bool is_local() const { return !channel_url; }
};

/// The folder of `image_dir`, else the channel that the options select, verified against the
/// publisher's key and `trusted_keys`. Agents are read only when asked for.
Result<UpdateSource> load_source(const UpdateOpts& opts, bool with_agents);

/// The platform image of the source, which every managed roll takes its candidate from.
Result<channel::ImageEntry> platform_entry(const UpdateSource& source);

}  // namespace corveladm::update
