// The pure functions that give the probes' results the shapes of the status document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-record/value.hpp"
#include "corveld-cn-platform/cn_status/disk_usage.hpp"
#include "corveld-cn-platform/vesprix/disks.hpp"
#include "corveld-cn-platform/vesprix/pool_stats.hpp"
#include "corveld-cn-platform/vesprix/pool_status.hpp"

namespace corvel::cn_platform {

/// The properties of each VM that the collection asks the VM tool for.
const std::vector<std::string>& vm_fields();

/// The "vms" member: each counted VM with a uuid text, under it, cut to what the control plane
/// reads; a later VM of one uuid replaces an earlier one.
record::Object vms_for_post(const record::Array& vms);

/// The members whose key begins with "corveld:", exactly.
record::Object managed_identity_only(const record::Object& metadata);

/// The "zpoolStatsFailures" member; nothing when the snapshot records no failure.
std::optional<record::Array> pool_failures_field(const PoolSnapshot& snapshot);

/// Fills `pool` and `vdev` of the disks that a pool's configuration names.
void assign_pool_membership(std::vector<DiskHealth>& disks, const std::vector<PoolStatus>& pools);

/// The VMs with a uuid, as the disk usage sampler sees them.
std::vector<VmSnapshot> vm_snapshots_for_disk_usage(const record::Array& vms);

/// "1970-01-01T00:00:00+00:00"; nothing outside the calendar's range.
std::optional<std::string> unix_seconds_to_rfc3339(int64_t seconds);

}  // namespace corvel::cn_platform
