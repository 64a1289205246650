// The stored state of limits, usage, ledgers, metering and the billing export. Each field belongs
// to the operations that read or write it.
#pragma once

#include <map>
#include <optional>
#include <utility>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/ledger/disk_metering.hpp"
#include "corveld-store/ledger/limits.hpp"
#include "corveld-store/ledger/usage.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct LedgerArea {
  LedgerArea() = default;
  explicit LedgerArea(MapSeeds& seeds)
      : silo_limits(seeds),
        tenant_limit_overrides(seeds),
        project_caps(seeds),
        tenant_usage(seeds),
        project_usage(seeds) {}

  // Limits and usage rows, by the id of the silo, tenant or project they belong to.
  Table<SiloLimits> silo_limits;
  Table<TenantLimitOverride> tenant_limit_overrides;
  Table<ProjectCap> project_caps;
  Table<TenantUsage> tenant_usage;
  Table<ProjectUsage> project_usage;

  // Disk metering: kept by `apply_disk_ledgers` (disk_ledgers.hpp).
  /// (disk, class) -> its size ledger; a disk sold as another class keeps its old ledger closed.
  std::map<std::pair<Uuid, StorageClass>, DiskLedger> disk_ledgers;
  /// The hour up to which disk usage is rolled up; none until the first rollup.
  std::optional<Time> disk_rollup_watermark;

  bool operator==(const LedgerArea&) const = default;
  CORVEL_AREA_TABLES(silo_limits, tenant_limit_overrides, project_caps, tenant_usage, project_usage)
};

}  // namespace corvel::store::mem
