// The node's pools and datasets as the plan's storage section asks for them: the system pool
// `zones`, an optional boot pool `bpool`, which of the two the machine boots from, and the file
// systems and volumes made on `zones`. Pure: nothing here runs a tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/plan/node.hpp"
#include "host-resources/resources/zfs.hpp"

namespace corvel::setupd::system_pool {

using host_resources::resources::DatasetSpec;
using host_resources::resources::ZpoolSpec;

inline constexpr std::string_view SYSTEM_POOL = "zones";
inline constexpr std::string_view BOOT_POOL = "bpool";
inline constexpr uint64_t DUMP_FLOOR_MIB = 1024;

Result<ZpoolSpec> pool_spec(const config::StoragePlan* storage);

/// Nothing when no boot pool is planned.
Result<std::optional<ZpoolSpec>> boot_pool_spec(const config::StoragePlan* storage);

/// The pool the machine boots from; none when neither is bootable.
Result<const ZpoolSpec*> boot_from(const ZpoolSpec& system, const ZpoolSpec* boot);

/// In the order of creation: the dump volume first, the swap volume last.
std::vector<DatasetSpec> system_datasets(uint64_t swap_mib, uint64_t dump_mib, uint32_t page_size);

/// Twice the host's estimate (the output of `dumpadm -e`), and never below 1024 MiB.
uint64_t dump_size_mib(std::string_view estimate);

}  // namespace corvel::setupd::system_pool
