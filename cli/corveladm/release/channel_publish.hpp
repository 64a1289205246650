// Publishing a release channel into the data center's own object store, signed by the control
// plane with the cluster's channel-signing key, whose secret half never leaves it.
#pragma once

#include <string>

#include "corvel-base/file.hpp"
#include "corvel-http/url.hpp"
#include "corveladm/names.hpp"
#include "corveladm/release/channel_store.hpp"

namespace corveladm::release {

/// The text of a detached signature over `payload`, made by the control plane, as it sent it.
Result<std::string> channel_sign_remote(const Client& client, std::string_view payload);

/// Publishes a dist tree (images, agent tarballs, install.sh, the program's tarball) as one
/// channel: every artifact first, then the signed channel files. Gives the channel's base URL.
Result<std::string> publish_channel_from_image_dir(const Client& client,
                                                   const ChannelStoreTarget& target,
                                                   const Path& image_dir, std::string_view channel,
                                                   std::string_view publisher);

/// The local path of a file URL that a dist tree's entry named `name` gave.
Result<Path> file_url_path(const http::Url& url, std::string_view name);

}  // namespace corveladm::release
