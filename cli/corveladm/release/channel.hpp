// Which release channel a command reads, and the fetch that proves a channel document was signed
// before anything parses it.
//
// A manifest is accepted under the release publisher's key, or under an extra key that the caller
// trusts (the data center's own channel-signing key, for the copy that the cluster publishes for
// itself). A revision index is accepted under the publisher's key alone. URLs are plain text here:
// nothing is parsed or normalised.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-channel/types.hpp"

namespace corveladm::release {

using namespace corvel;

/// The base of the public channels, without a final "/"; a build setting.
std::string_view default_channel_base();

/// The first of: the URL, the named public channel, the cluster's channel. A revision, checked
/// with `validate_revision`, turns it into that revision's manifest; a URL that does not end in
/// ".json" cannot name one, and is refused with a revision.
Result<std::string> resolve_channel_url(std::optional<std::string> channel_url,
                                        std::optional<std::string> channel,
                                        std::optional<std::string> cluster_default,
                                        std::optional<std::string> revision);

std::string channel_name_to_url(std::string_view name);
/// The channel that data-center setup installs from when none is named: "edge".
std::string setup_default_channel_url();
std::string revision_index_url(std::string_view manifest_url);
/// The manifest of the cluster's mirror in its object store.
std::string in_cluster_manifest_url(std::string_view endpoint, std::string_view bucket,
                                    const std::optional<std::string>& upstream);

/// Succeeds when the publisher's key, or one of `extra_keys`, signed exactly these bytes.
Result<> verify_channel_signature(std::string_view manifest, std::string_view signature,
                                  const std::vector<std::string>& extra_keys);

Result<channel::ChannelManifest> fetch_and_verify_channel(const std::string& url);
Result<channel::ChannelManifest> fetch_and_verify_channel_trusted(
    const std::string& url, const std::vector<std::string>& extra_keys);
Result<channel::RevisionIndex> fetch_and_verify_index(const std::string& url);

/// The context of a failed manifest download.
std::string manifest_context(std::string_view url);

}  // namespace corveladm::release
