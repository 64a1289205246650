// Storage controllers whose firmware mode hides the disks from the system, and the finding that
// tells the operator what to change when a machine shows no disks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"

namespace corvel::setupd::controllers {

/// "RAID" or "Intel VMD", read from the device tree that `prtconf -pv` prints.
std::optional<std::string> hiding_mode(std::string_view prtconf);

/// An error finding when the facts show neither a pool nor a disk.
std::optional<config::Finding> no_disks(const config::Facts& facts,
                                        const std::optional<std::string>& mode);

}  // namespace corvel::setupd::controllers
