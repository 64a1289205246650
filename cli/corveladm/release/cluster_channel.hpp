// The release channel that a data center follows, and the copy of it that the cluster publishes in
// its own object store and signs with its own key. Both are asked of the control plane.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "corveladm/names.hpp"
#include "corveladm/session/connection_options.hpp"

namespace corveladm::release {

inline constexpr std::string_view UPSTREAM_URL_KEY = "channel.upstream_url";

/// The setting `channel.upstream_url`, trimmed; nothing when it is blank or no text.
Result<std::optional<std::string>> cluster_upstream_url(const Client& client);

/// The in-cluster manifest's URL, and the key that signs it.
Result<std::pair<std::string, std::string>> resolve_in_cluster_channel(const Client& client);

/// What the cluster follows, for a command that names no channel; nothing, and no request, when
/// it names one. Says so when the cluster's channel is taken.
Result<std::optional<std::string>> cluster_default(const ConnectionOptions& connection,
                                                   const std::optional<std::string>& channel_url,
                                                   const std::optional<std::string>& channel);

}  // namespace corveladm::release
