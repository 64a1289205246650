// The installed system's pools that are imported on this machine now, and whether the install that
// made them finished. A storage phase that stopped half-way leaves its pools imported for the next
// start of the installer, without the system pool's mark or without a finished boot file system:
// such a pool boots nothing, and the way on is to destroy it and install again, not to restart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-setupd/service/runner.hpp"

namespace corvel::setupd::storage {

struct ImportedPools {
  /// Those of "zones" and "bpool" that are imported, in that order.
  std::vector<std::string> names;
  /// The disks of the first, as its status lists them; none when that could not be read.
  std::vector<std::string> disks;
  /// zones holds the mark that the install writes once the system pool is whole.
  bool system_marked = false;
  /// The pools made to boot: they have a boot partition (zpool create -B).
  std::vector<std::string> made_to_boot;
  /// The pools whose boot file system is finished: their bootfs is set and holds the link to the
  /// platform, which making a pool bootable writes last.
  std::vector<std::string> booting;
  bool operator==(const ImportedPools&) const = default;
};

/// None when neither pool is imported.
Result<std::optional<ImportedPools>> imported_here(const Runner& runner);

/// Why the pools cannot be a finished install, if they cannot. A pool made to boot must boot; a
/// system pool without a boot partition is booted from the install media.
std::optional<std::string> unfinished(const ImportedPools& pools);

/// The refusal of an install over the pools: that the machine is installed, or that an install
/// left them half-made and what to do then.
std::string imported_notice(const ImportedPools& pools);

std::optional<config::Finding> imported_refusal(const config::Facts& facts,
                                                const std::optional<ImportedPools>& imported);

}  // namespace corvel::setupd::storage
