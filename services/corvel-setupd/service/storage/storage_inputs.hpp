// What the storage phase derives from the plan and the facts before it builds pools: the disks
// it will take, the swap and dump sizes, the admin address, the host name and two DNS servers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "host-resources/resources/zfs.hpp"

namespace corvel::setupd::storage {

/// The system pool's disks, then the boot pool's; spares after each pool's vdevs. Duplicates stay.
std::vector<std::string> stage_disks(const host_resources::resources::ZpoolSpec& system,
                                     const host_resources::resources::ZpoolSpec* boot);

struct Volumes {
  uint64_t swap_mib = 0;
  uint64_t dump_mib = 0;
  /// A cap for the pool's size lowered one of them.
  bool capped = false;
  bool operator==(const Volumes&) const = default;
};

/// Swap as large as the memory and dump twice the host's estimate, each capped by the pool's
/// usable size when the plan knows it: an eighth for swap (at least 2048 MiB), a sixteenth for
/// dump (at least 1024 MiB).
Volumes volume_sizes(uint64_t memory_mib, std::optional<uint64_t> usable_bytes,
                     std::string_view dump_estimate);

/// None when the machine already has its pool, or the plan makes none here, or the memory is
/// not known.
std::optional<Volumes> planned_volumes(const config::Plan& plan, const config::Facts& facts,
                                       std::string_view dump_estimate);

/// The install log's line for volumes that a cap made smaller.
std::string capped_volumes_note(const Volumes& volumes);

/// The LAN plan's host address for a host-private admin network, else the node's admin address.
std::optional<config::PlannedAddress> admin_address(const config::Plan& plan);

std::optional<std::string> plan_hostname(const config::Plan& plan);

}  // namespace corvel::setupd::storage
