// The stored state of limits, usage, ledgers, metering and the billing export. Each field belongs
// to the operations that read or write it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/storage_class.hpp"
#include "corveld-store/ledger/billing_export.hpp"
#include "corveld-store/ledger/disk_metering.hpp"
#include "corveld-store/ledger/filesystem_metering.hpp"
#include "corveld-store/ledger/limits.hpp"
#include "corveld-store/ledger/metering_records.hpp"
#include "corveld-store/ledger/usage.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

// Billing and metering.

/// (silo, hour) of a resolution; (silo, tenant, hour) of a hold (no tenant: the fleet-wide hold,
/// which sorts first) and of a finalized tenant-hour.
using SiloHour = std::pair<Uuid, Time>;
using HoldKey = std::tuple<Uuid, std::optional<Uuid>, Time>;
using TenantHour = std::tuple<Uuid, Uuid, Time>;
/// (silo, hour, tenant) of a finalized filesystem tenant-hour, and with the class of a disk one.
using SiloHourTenant = std::tuple<Uuid, Time, Uuid>;
using DiskTenantHour = std::tuple<Uuid, Time, Uuid, StorageClass>;
/// (node, file) of a metering file; (hour, id) of an hour row or an observation.
using NodeFile = std::pair<Uuid, Uuid>;
using HourOf = std::pair<Time, Uuid>;

/// By (silo, hour). Each resolution is listed under its own hour and the hours either side, by
/// (source hour, resolution id).
struct BillingHoldResolutions : PagedTable<BillingHoldResolution, SiloHour> {
  using Table::Table;
  Many<HourOf> billing_resolutions_by_source_hour{[](const BillingHoldResolution& r) {
    return std::vector<HourOf>{{r.period_start - std::chrono::hours(1), r.id},
                               {r.period_start, r.id},
                               {r.period_start + std::chrono::hours(1), r.id}};
  }};
  CORVEL_TABLE_INDEXES(billing_resolutions_by_source_hour)
};

/// By (node, file), and by the period of the file's source.
struct MeteringReceipts : PagedTable<MeteringFileReceipt, NodeFile> {
  using Table::Table;
  Many<Time> metering_receipts{[](const MeteringFileReceipt& r) { return r.source.period_start; }};
  CORVEL_TABLE_INDEXES(metering_receipts)
};

struct LedgerArea {
  LedgerArea() = default;
  explicit LedgerArea(MapSeeds& seeds)
      : silo_limits(seeds),
        tenant_limit_overrides(seeds),
        project_caps(seeds),
        tenant_usage(seeds),
        project_usage(seeds),
        // Billing and metering.
        billing_resolution_plan(seeds),
        billing_export_config(seeds),
        metering_agent_health(seeds) {}

  // Limits and usage rows, by the id of the silo, tenant or project they belong to.
  Table<SiloLimits> silo_limits;
  Table<TenantLimitOverride> tenant_limit_overrides;
  Table<ProjectCap> project_caps;
  Table<TenantUsage> tenant_usage;
  Table<ProjectUsage> project_usage;

  // Billing: holds, resolutions and their plans (by resolution id), the revision token of each
  // hour, finalized tenant-hours, the usage-event outbox by event id, exemptions by (silo,
  // tenant), late-evidence work by (node, file), export configurations by silo.
  std::map<HoldKey, BillingUsageHold> billing_usage_holds;
  BillingHoldResolutions billing_resolutions;
  Table<BillingResolutionPlan> billing_resolution_plan;
  std::map<Time, std::string> billing_revisions;
  std::map<TenantHour, FinalizedBillingUsage> finalized_billing_usage;
  std::map<std::string, BillingUsageEvent> billing_usage_events;
  std::map<std::pair<Uuid, Uuid>, BillingExemption> billing_exemption;
  std::map<NodeFile, BillingLateEvidenceWork> billing_late_evidence_work;
  Table<BillingExportConfig> billing_export_config;
  std::map<DiskTenantHour, FinalizedDiskUsage> finalized_disk_usage;
  std::optional<Time> disk_metering_cutover;
  // Disk metering: hour rows by (hour, disk, class), and each biller's cursor.
  std::map<std::tuple<Time, Uuid, StorageClass>, DiskUsageHour> disk_usage_hours;
  std::map<Uuid, Time> disk_billing_cursors;

  // Metering: receipts with the runs and errors of each file, agents' health by node, expected
  // intervals by (node, start); filesystem ledgers by filesystem, hour rows and observations by
  // (hour, filesystem or tenant), finalized filesystem tenant-hours, cursors and watermarks.
  MeteringReceipts metering_receipt;
  std::map<NodeFile, std::vector<MeteringVmRun>> metering_runs;
  std::map<NodeFile, std::vector<MeteringStoredError>> metering_errors;
  Table<StoredMeteringAgentHealth> metering_agent_health;
  std::map<std::pair<Uuid, Time>, MeteringCnExpectation> metering_expectations;
  std::map<Uuid, FilesystemLedger> filesystem_ledgers;
  std::map<HourOf, FilesystemUsageHour> filesystem_usage_hours;
  std::map<SiloHourTenant, FinalizedFilesystemUsage> finalized_filesystem_usage;
  std::map<Uuid, Time> filesystem_billing_cursor;
  std::map<HourOf, StorageUsageHour> storage_usage_hours;
  std::map<HourOf, StorageUsageObservation> storage_usage_observations;
  std::map<HourOf, FilesystemUsageObservation> filesystem_usage_observations;
  std::optional<Time> storage_rollup_watermark;
  std::optional<Time> filesystem_rollup_watermark;

  // Disk metering: kept by `apply_disk_ledgers` (disk_ledgers.hpp).
  /// (disk, class) -> its size ledger; a disk sold as another class keeps its old ledger closed.
  std::map<std::pair<Uuid, StorageClass>, DiskLedger> disk_ledgers;
  /// The hour up to which disk usage is rolled up; none until the first rollup.
  std::optional<Time> disk_rollup_watermark;

  bool operator==(const LedgerArea&) const = default;
  CORVEL_AREA_TABLES(silo_limits, tenant_limit_overrides, project_caps, tenant_usage, project_usage,
                     billing_resolutions, billing_resolution_plan, billing_export_config,
                     metering_receipt, metering_agent_health)
};

}  // namespace corvel::store::mem
