// The running count of what each tenant and each project holds, over twelve dimensions. Every
// write that changes a counted resource charges a `UsageDelta`; a reconciler recounts from the
// resources and replaces the totals, fenced by `generation`. Only a certified record (reconciled,
// at the current accounting version) is trusted against a finite limit.
#pragma once

#include <cstdint>
#include <optional>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/limits.hpp"

namespace corvel::store {

/// Version 1 counted instances, vCPUs, memory and disks; version 2 counts all twelve.
inline constexpr uint32_t ACCOUNTING_VERSION = 2;

struct UsageDelta;

struct UsageTotals {
  uint64_t instance_count = 0;
  uint64_t cpu = 0;
  uint64_t memory_bytes = 0;
  uint64_t disk_bytes = 0;
  uint64_t projects = 0;  ///< always 0 on a project's record
  uint64_t nat_gateways = 0;
  uint64_t load_balancers = 0;
  uint64_t filesystems = 0;
  uint64_t filesystem_bytes = 0;  ///< the larger of size and pending size, summed
  uint64_t external_ips = 0;
  uint64_t sandboxes = 0;
  uint64_t ssh_relays = 0;
  CORVEL_DESCRIBED;

  /// The counter that admission compares with the dimension's limit.
  uint64_t counter(Dimension dimension) const;

  /// Each field moves by its component, stopping at 0 and at the largest value.
  void apply(const UsageDelta& delta);
};

/// A signed change of every counted dimension; never stored.
struct UsageDelta {
  int64_t instance_count = 0;
  int64_t cpu = 0;
  int64_t memory_bytes = 0;
  int64_t disk_bytes = 0;
  int64_t projects = 0;
  int64_t nat_gateways = 0;
  int64_t load_balancers = 0;
  int64_t filesystems = 0;
  int64_t filesystem_bytes = 0;
  int64_t external_ips = 0;
  int64_t sandboxes = 0;
  int64_t ssh_relays = 0;

  int64_t component(Dimension dimension) const;

  /// Some component is above zero; a decrease elsewhere never offsets it.
  bool has_increase() const;
  bool is_zero() const;
};

struct ProjectUsage {
  Uuid tenant_id;
  Uuid project_id;
  uint64_t generation = 0;  ///< bumped by every writer; a reconciler replaces only what it read
  std::optional<Time> reconciled_at;
  uint32_t accounting_version = 1;
  Time updated_at;
  UsageTotals totals;
  CORVEL_DESCRIBED;

  bool is_certified() const;

  /// The row of a project made now: every total zero, certified from the start.
  static ProjectUsage fresh(const Uuid& tenant_id, const Uuid& project_id, Time now);
};

struct TenantUsage {
  Uuid tenant_id;
  uint64_t generation = 0;
  std::optional<Time> reconciled_at;
  uint32_t accounting_version = ACCOUNTING_VERSION;
  Time updated_at;
  UsageTotals totals;
  CORVEL_DESCRIBED;

  bool is_certified() const;

  /// The row of a tenant made now: every total zero, certified from the start.
  static TenantUsage fresh(const Uuid& tenant_id, Time now);
};

}  // namespace corvel::store
