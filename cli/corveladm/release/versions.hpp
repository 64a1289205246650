// What runs where, against what the release channel or a pin says should run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-channel/types.hpp"
#include "corvel-record/described.hpp"
#include "corveladm/release/fleet_state.hpp"

namespace corveladm::release {

struct VersionRow {
  std::string component;
  std::string location;
  std::optional<std::string> running;
  std::optional<std::string> target;
  /// "current", "drift", "unknown", "unset" or "fault"; an agent's may end in ", offline".
  std::string state;
  CORVEL_DESCRIBED;
};

/// Grouped: this program, the zones, the serving build, the nodes, the sandbox images, the
/// gateways. Without a manifest, every target that the channel gives is unknown.
std::vector<VersionRow> version_rows(const FleetState& fleet,
                                     const channel::ChannelManifest* manifest,
                                     std::string_view build_stamp,
                                     const std::optional<std::string>& target_stamp, Time now);

}  // namespace corveladm::release
