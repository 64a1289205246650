// Making a new pool boot the platform that the install media carries: a boot file system that is
// the pool's bootfs, the media's loader and platform copied into it under their build stamp, links
// to the copies, a loader.conf that boots the installed node rather than the installer, boot blocks
// on every disk, and proof that what was copied matches the media.
//
// Runs tools and blocks; nothing it did is undone when a later step fails.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "host-resources/resources/real_host.hpp"

namespace corvel::setupd::boot_pool {

using host_resources::resources::RealHost;
using host_resources::resources::ZpoolSpec;

/// Four lines for the install log, in the order the work did them.
Result<std::vector<std::string>> make_bootable(const std::shared_ptr<const RealHost>& host,
                                               const ZpoolSpec& pool, const Path& media_root,
                                               const Path& mount_root);

/// The media's etc/version/boot, trimmed, when it is not empty and is its platform's stamp too.
Result<std::string> media_stamp(const Path& media_root);

/// Creates `destination` (not its parents) and copies files and directories into it; anything
/// else in the tree is refused.
Result<> copy_tree(const Path& source, const Path& destination);

/// Every regular file of a tree, by its path under `root`, with its size. Directories leave no
/// entry; anything but files and directories is refused.
Result<std::map<Path, uint64_t>> tree_files(const Path& root);

/// Reads and never writes: the links, the copies against the media (by size), the stamps and the
/// loader.conf that the boot file system at `boot_root` must hold.
Result<> verify_layout(const Path& media_root, const Path& boot_root, std::string_view stamp);

}  // namespace corvel::setupd::boot_pool
