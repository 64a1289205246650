// Where a channel's documents are. Below one base URL, a channel server publishes
//
//   <channel>.json               the current manifest
//   <channel>/<revision>.json    the manifest of each revision
//   <channel>/index.json         the revision index
//
// and beside each of them its signature, with ".minisig" appended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-http/url.hpp"

namespace corvel::channel {

/// The channel that a manifest URL names: "stable" when it names none, "dc" without a URL.
std::string channel_name(std::optional<std::string_view> url);

/// Succeeds for a release stamp, which is safe as one segment of a URL or a path.
Result<> validate_revision(std::string_view revision);

/// The copy of the channel that a node's boot service serves.
std::string booter_channel_url(Ipv4Addr address);

/// The manifest of one revision, given that of the current one. A base that does not end in
/// ".json" comes back unchanged.
std::string revision_channel_url(std::string_view base, std::string_view revision);

/// The object key of an artifact's mirrored copy; nothing when the URL gives no safe one.
std::optional<std::string> mirror_artifact_key(const http::Url& url);

}  // namespace corvel::channel
