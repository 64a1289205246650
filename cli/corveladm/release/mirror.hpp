// Copying an upstream channel's artifacts into the data center's channel store, for setup's
// in-cluster channel.
#pragma once

#include <optional>
#include <string>

#include "corvel-http/client.hpp"
#include "corveladm/release/channel_store.hpp"

namespace corveladm::release {

/// Downloads `source` into a private temporary file, hashing it on the way, and uploads it as
/// P/artifacts/<its URL's path>; prints a line. An artifact's content is only mirrored against the
/// digest that its manifest gives: an empty `expected` is refused before anything is fetched.
/// Only an image's manifest file, which the manifest gives no digest of, goes without one
/// (`std::nullopt`). Nothing is uploaded unless the whole body arrived and matched. The download is
/// held to the `size` that the manifest gives, or else to the size of a document.
Result<StoredArtifact> mirror_remote_artifact(const http::Client& http,
                                              const blob::BlobStore& store, std::string_view prefix,
                                              const http::Url& source,
                                              std::optional<std::string_view> expected,
                                              std::optional<uint64_t> size = std::nullopt);

/// The folder of an upstream channel, where its install.sh lies: the URL before "/channels/".
Result<std::string> upstream_channel_base(std::string_view channel_url);

}  // namespace corveladm::release
