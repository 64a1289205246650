// What an instance counts against its tenant's limits and usage as it changes: a tenant's own
// instance, a sandbox's included, counts its vCPUs, memory and disks; the platform's count
// nothing. Byte counts above the largest signed value count as that value.
#pragma once

#include <cstdint>

#include "corveld-store/compute/instance.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store {

/// `bytes`, stopped at the largest signed 64-bit value.
int64_t signed_bytes(uint64_t bytes);

/// A new instance of `request`'s shape with disks of `disk_bytes` in all, counted when
/// `provenance` is a tenant's.
UsageDelta creation_delta(const NewInstance& request, InstanceProvenance provenance,
                          uint64_t disk_bytes);

/// From the instance's shape to `cpu` vCPUs and `memory_bytes`.
UsageDelta reshape_delta(const Instance& instance, uint32_t cpu, uint64_t memory_bytes);

/// The instance gone with disks of `disk_bytes` in all.
UsageDelta removal_delta(const Instance& instance, uint64_t disk_bytes);

/// One of the instance's disks grown from `from` to `to` bytes; nothing for a disk whose instance
/// is gone (`instance` null).
UsageDelta disk_growth_delta(const Instance* instance, uint64_t from, uint64_t to);

}  // namespace corvel::store
