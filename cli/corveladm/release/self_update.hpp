// Replacing the running program with the channel's build for its platform, or with the newest
// `corveladm-<stamp>.tar.gz` of a local folder.
//
// Stamps are compared for equality alone: any other build than the running one is installed. The
// channel road verifies the manifest's signature before it reads it, and the tarball's digest
// before it unpacks it; the local road verifies nothing.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/file.hpp"
#include "corveladm/release/swap.hpp"

namespace corveladm::release {

struct SelfUpdateOpts {
  /// Trusted beside the publisher's key; the cluster's key for its own channel.
  std::vector<std::string> trusted_keys;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;
  std::optional<std::string> revision;
  /// The folder of the running program when absent.
  std::optional<Path> install_dir;
  /// Takes the local road; the four channel fields are then not used.
  std::optional<Path> image_dir;
  Guard guard;
  /// Fails when the builds differ, and changes nothing.
  bool check = false;
};

Result<Outcome> self_update(SelfUpdateOpts opts);

/// The tarball with the greatest stamp, byte by byte.
Result<std::optional<std::pair<std::string, Path>>> find_local_tarball(const Path& dir);

}  // namespace corveladm::release
