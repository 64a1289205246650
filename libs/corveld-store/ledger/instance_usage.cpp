/*
 * Turns changes to an instance into signed changes of usage counters. Instances that are not
 * tenant workloads yield an empty delta on each path, so what was not added at creation is not
 * taken off at removal.
 */
#include "corveld-store/ledger/instance_usage.hpp"

#include <algorithm>
#include <limits>

namespace corvel::store {

// Sizes above the signed maximum are clamped to it. Both operands of a difference then lie between
// 0 and that maximum, so subtracting them cannot overflow.
int64_t signed_bytes(uint64_t bytes) {
  constexpr auto most = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(std::min(bytes, most));
}

UsageDelta creation_delta(const NewInstance& request, InstanceProvenance provenance,
                          uint64_t disk_bytes) {
  if (!is_tenant_workload(provenance)) return {};
  return {.instance_count = 1,
          .cpu = int64_t{request.cpu},
          .memory_bytes = signed_bytes(request.memory_bytes),
          .disk_bytes = signed_bytes(disk_bytes)};
}

UsageDelta reshape_delta(const Instance& instance, uint32_t cpu, uint64_t memory_bytes) {
  if (!is_tenant_workload(instance.provenance)) return {};
  // `instance` must still hold the old shape. Widening comes before the subtraction, so going from
  // 4 CPUs to 2 gives -2 and not a wrapped unsigned number.
  return {.cpu = int64_t{cpu} - int64_t{instance.cpu},
          .memory_bytes = signed_bytes(memory_bytes) - signed_bytes(instance.memory_bytes)};
}

UsageDelta removal_delta(const Instance& instance, uint64_t disk_bytes) {
  if (!is_tenant_workload(instance.provenance)) return {};
  return {.instance_count = -1,
          .cpu = -int64_t{instance.cpu},
          .memory_bytes = -signed_bytes(instance.memory_bytes),
          .disk_bytes = -signed_bytes(disk_bytes)};
}

UsageDelta disk_growth_delta(const Instance* instance, uint64_t from, uint64_t to) {
  // A null instance is accepted and changes nothing.
  if (!instance || !is_tenant_workload(instance->provenance)) return {};
  return {.disk_bytes = signed_bytes(to) - signed_bytes(from)};
}

}  // namespace corvel::store
