// The release channel inside the data center's own object store, from which its nodes install:
// published from the image directory on this machine, or mirrored from the plan's upstream
// channel and re-signed with the data center's key. Also the cluster setting that records where
// the channel comes from when it is not built here.
#pragma once

#include <functional>
#include <string>

#include "corvel-http/client.hpp"
#include "corveladm/names.hpp"
#include "corveladm/release/channel_store.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

/// The channel's place in the registered object-storage cluster, under the prefix "channel".
/// Fails when the plan names no object-storage cluster or no dorvad address. Sends nothing.
Result<release::ChannelStoreTarget> in_cluster_channel_target(const Plan& plan,
                                                              const DnsGenesis* dns);

/// Mirrors the upstream channel at `channel_url` into `target`: both of the publisher's
/// signatures are checked against `publisher_key`, every artifact is copied with its digest
/// checked, and the rewritten manifest is signed by the control plane. Gives the channel's name.
/// No channel file is written unless every artifact was copied.
Result<std::string> mirror_upstream_channel(const Client& client, const http::Client& http,
                                            const release::ChannelStoreTarget& target,
                                            std::string_view channel_url,
                                            std::string_view publisher_key);

/// Publishes the in-cluster channel for the plan: the image directory's when it has one, the
/// mirrored upstream channel otherwise. The session is resolved only once the plan is known to
/// have an object store; it lives until the publication ends. Gives the channel's name.
Result<std::string> publish_in_cluster_channel(
    const Plan& plan, const std::function<Result<Session>()>& resolve_session,
    const DnsGenesis* dns);

/// Seeds "channel.upstream_url" with `url` unless it already holds one; an operator's or an
/// earlier run's value is never replaced.
Result<> ensure_channel_upstream_config(const Client& client, std::string_view url);

}  // namespace corveladm::setup
