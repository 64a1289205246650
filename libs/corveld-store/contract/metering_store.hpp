// The evidence that usage is billed from: the metering summaries compute nodes deliver, each
// accepted once per (node, file) with a receipt that proves which interpretation was accepted, the
// agents' health and the intervals a node was expected to meter; and the storage side, the
// filesystems' size ledgers, the raw usage observations of workspaces and filesystems, the hour
// rows rolled up from them, their watermarks and cursors (which only move forward), and the
// finalized filesystem tenant-hours. No operation here reads the clock, and records are stored as
// given. Time windows are half-open: `from` is in, `to` is out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"
#include "corveld-metering/agent_health.hpp"
#include "corveld-metering/summary.hpp"
#include "corveld-store/ledger/billing_export.hpp"
#include "corveld-store/ledger/disk_metering.hpp"
#include "corveld-store/ledger/filesystem_metering.hpp"
#include "corveld-store/ledger/metering_ingest.hpp"
#include "corveld-store/ledger/metering_records.hpp"

namespace corvel::store {

/// What became of a delivered summary.
struct MeteringIngestOutcome {
  enum class Kind {
    Accepted,         ///< stored now; `receipt` is the one built for it
    AlreadyAccepted,  ///< the same summary was stored before; `receipt` is that first one
    Conflict,         ///< another summary of the same file was stored before; no receipt
  };
  Kind kind = Kind::Conflict;
  std::optional<MeteringFileReceipt> receipt;
};

class MeteringStore {
 public:
  virtual ~MeteringStore();

  // Compute metering evidence.

  /// A node's heartbeat with its metering agent's report: the node's status and last seen, as
  /// `update_cn_status` records them, and the agent's health, stored whatever the node's state.
  /// An approved node whose agent is ready and which has no open interval opens one at `now`,
  /// replacing the revision stamp; nothing here closes one.
  virtual Result<> update_cn_status_and_metering(
      const Uuid& cn_uuid, record::Value status,
      std::optional<metering::MeteringAgentHealth> health, Time now) = 0;

  /// Accepts the summary of `cn_uuid` (as authenticated) once per file; every acceptance moves
  /// the billing input revision of the file's hour and of the hours either side, and leaves a
  /// late-evidence item. A summary too large to store is refused before anything is read.
  virtual Result<MeteringIngestOutcome> ingest_metering_summary(const Uuid& cn_uuid,
                                                                metering::MeteringSummary summary,
                                                                Time received_at,
                                                                TenantSilos tenant_silos) = 0;
  virtual Result<std::optional<MeteringFileReceipt>> get_metering_receipt(const Uuid& cn_uuid,
                                                                          const Uuid& file_id) = 0;
  /// Every node's latest report, by node id.
  virtual Result<std::vector<StoredMeteringAgentHealth>> list_metering_agent_health() = 0;
  /// The intervals that overlap the window, by (node, start).
  virtual Result<std::vector<MeteringCnExpectation>> list_metering_expectations(Time from,
                                                                                Time to) = 0;
  /// NotFound for a file without a receipt.
  virtual Result<std::vector<MeteringVmRun>> list_metering_runs_for_file(const Uuid& cn_uuid,
                                                                         const Uuid& file_id) = 0;
  virtual Result<std::vector<MeteringStoredError>> list_metering_errors_for_file(
      const Uuid& cn_uuid, const Uuid& file_id) = 0;
  /// The runs of every file whose hour overlaps the window, by (first observed, instance, node,
  /// file).
  virtual Result<std::vector<MeteringVmRun>> list_metering_runs_for_range(Time from, Time to) = 0;
  /// One instance's runs of the files whose hour overlaps the window, by (first observed, node,
  /// file, run ordinal).
  virtual Result<std::vector<MeteringVmRun>> list_metering_runs_for_instance(
      const Uuid& instance_id, Time from, Time to) = 0;
  /// The receipts filed under exactly `period_start`, by (node, file).
  virtual Result<std::vector<MeteringFileReceipt>> list_metering_receipts_for_period(
      Time period_start) = 0;

  // Filesystem ledgers, usage hours and their finalization.

  /// Every ledger by filesystem id, closed ones too.
  // Disk metering.

  /// Stores the row under its hour, disk and class, replacing the one there.
  virtual Result<> put_disk_usage_hour(DiskUsageHour hour) = 0;
  /// The rows of the hours from `from` up to `to`, by hour, disk and class.
  virtual Result<std::vector<DiskUsageHour>> list_disk_usage_hours(Time from, Time to) = 0;
  /// Opens ledgers for the tenants' disks that have none and closes those of disks gone; fixes
  /// the cutover once, which must lie ahead, and answers the cutover in force.
  virtual Result<Time> start_disk_metering(Time proposed_cutover) = 0;
  /// Records a finalized disk tenant-hour with its event, once; whether it was recorded before.
  virtual Result<bool> finalize_disk_billing(FinalizedDiskUsage usage,
                                             std::optional<BillingUsageEvent> event) = 0;
  virtual Result<std::optional<Time>> get_disk_billing_cursor(const Uuid& key) = 0;
  /// Moves the cursor forward only.
  virtual Result<> set_disk_billing_cursor(const Uuid& key, Time cursor) = 0;

  virtual Result<std::vector<FilesystemLedger>> list_filesystem_ledgers() = 0;
  /// Drops the ledgers closed before `before`.
  virtual Result<> prune_filesystem_ledgers(Time before) = 0;
  virtual Result<> put_filesystem_usage_hour(FilesystemUsageHour hour) = 0;
  virtual Result<std::vector<FilesystemUsageHour>> list_filesystem_usage_hours(Time from,
                                                                               Time to) = 0;
  /// Freezes a filesystem tenant-hour with its outbox event, once: a replay of the same
  /// GiB-hours succeeds with no change, another quantity is refused.
  virtual Result<> finalize_filesystem_billing(FinalizedFilesystemUsage usage,
                                               std::optional<BillingUsageEvent> event) = 0;
  virtual Result<std::optional<FinalizedFilesystemUsage>> get_finalized_filesystem_usage(
      const Uuid& silo_id, const Uuid& tenant_id, Time period_start) = 0;
  virtual Result<std::optional<Time>> get_filesystem_billing_cursor(const Uuid& filesystem_id) = 0;
  virtual Result<> set_filesystem_billing_cursor(const Uuid& filesystem_id, Time cursor) = 0;

  // Storage usage hours.

  virtual Result<> put_storage_usage_hour(StorageUsageHour hour) = 0;
  virtual Result<std::vector<StorageUsageHour>> list_storage_usage_hours(Time from, Time to) = 0;
  virtual Result<> delete_storage_usage_hour(Time hour, const Uuid& tenant_id) = 0;

  // Raw usage observations and the rollup watermarks.

  virtual Result<std::optional<Time>> get_storage_rollup_watermark() = 0;
  virtual Result<> set_storage_rollup_watermark(Time watermark) = 0;
  /// A successful reading of a slot is final; a failed one gives way to the next.
  virtual Result<> put_storage_usage_observation(StorageUsageObservation observation) = 0;
  virtual Result<std::vector<StorageUsageObservation>> list_storage_usage_observations(Time from,
                                                                                       Time to) = 0;
  /// Drops the observations of slots before `before`.
  virtual Result<> delete_storage_usage_observations_before(Time before) = 0;
  virtual Result<std::optional<Time>> get_filesystem_rollup_watermark() = 0;
  virtual Result<> set_filesystem_rollup_watermark(Time watermark) = 0;
  virtual Result<> put_filesystem_usage_observation(FilesystemUsageObservation observation) = 0;
  virtual Result<std::vector<FilesystemUsageObservation>> list_filesystem_usage_observations(
      Time from, Time to) = 0;
  virtual Result<> delete_filesystem_usage_observations_before(Time before) = 0;
};

}  // namespace corvel::store
