// The metering evidence of the in-memory store. The bodies are split by subject: heartbeat.cpp (a
// node's heartbeat with its agent's health, which opens the interval it is expected to meter),
// ingest.cpp (the summaries' ingest and the reads of compute metering) and storage.cpp
// (filesystem and storage usage: ledgers, observations, hour rows, watermarks, cursors and
// filesystem finalization).
#pragma once

#include "corveld-store/contract/metering_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Implements the metering contract over state that lives in the Frame's Inner, not in this object.
// Reads run through the Frame's `look` on a const Inner and writes through its `change` on a
// mutable one, each under the name of its operation. Evidence arrives as heartbeats, summaries,
// observations and hour rows. Finalization then fixes the billed usage together with its event,
// while cursors and watermarks record progress and only move forward.
class MemMetering final : public MeteringStore {
 public:
  explicit MemMetering(Frame& frame) : frame_(frame) {}

  // Without a health report only the node's status and last-seen time change. An interval opens
  // only for an approved node whose agent is ready and which has none open.
  Result<> update_cn_status_and_metering(const Uuid& cn_uuid, record::Value status,
                                         std::optional<metering::MeteringAgentHealth> health,
                                         Time now) override;
  // A repeat and a conflict are both outcomes inside a successful result, so callers must look at
  // its kind and not just for an error.
  Result<MeteringIngestOutcome> ingest_metering_summary(const Uuid& cn_uuid,
                                                        metering::MeteringSummary summary,
                                                        Time received_at,
                                                        TenantSilos tenant_silos) override;
  Result<std::optional<MeteringFileReceipt>> get_metering_receipt(const Uuid& cn_uuid,
                                                                  const Uuid& file_id) override;
  Result<std::vector<StoredMeteringAgentHealth>> list_metering_agent_health() override;
  // Takes every expectation that overlaps the window, including those that have not ended.
  Result<std::vector<MeteringCnExpectation>> list_metering_expectations(Time from,
                                                                        Time to) override;
  Result<std::vector<MeteringVmRun>> list_metering_runs_for_file(const Uuid& cn_uuid,
                                                                 const Uuid& file_id) override;
  Result<std::vector<MeteringStoredError>> list_metering_errors_for_file(
      const Uuid& cn_uuid, const Uuid& file_id) override;
  // Selects by the hour of the file, so runs observed just outside the window can be included.
  Result<std::vector<MeteringVmRun>> list_metering_runs_for_range(Time from, Time to) override;
  Result<std::vector<MeteringVmRun>> list_metering_runs_for_instance(const Uuid& instance_id,
                                                                     Time from, Time to) override;
  Result<std::vector<MeteringFileReceipt>> list_metering_receipts_for_period(
      Time period_start) override;

  Result<> put_disk_usage_hour(DiskUsageHour hour) override;
  Result<std::vector<DiskUsageHour>> list_disk_usage_hours(Time from, Time to) override;
  // Returns the cutover in force, which may differ from the one proposed. A first proposal that is
  // not in the future is refused.
  Result<Time> start_disk_metering(Time proposed_cutover) override;
  // True means the same usage was already finalized, false that this call stored it.
  Result<bool> finalize_disk_billing(FinalizedDiskUsage usage,
                                     std::optional<BillingUsageEvent> event) override;
  Result<std::optional<Time>> get_disk_billing_cursor(const Uuid& key) override;
  // An earlier time than the stored one is ignored without an error.
  Result<> set_disk_billing_cursor(const Uuid& key, Time cursor) override;

  Result<std::vector<FilesystemLedger>> list_filesystem_ledgers() override;
  // Removes only ledgers closed before `before`; open ones stay however old they are.
  Result<> prune_filesystem_ledgers(Time before) override;
  Result<> put_filesystem_usage_hour(FilesystemUsageHour hour) override;
  Result<std::vector<FilesystemUsageHour>> list_filesystem_usage_hours(Time from, Time to) override;
  // Follows the same rules as the disk finalization but does not tell a repeat from a first call.
  Result<> finalize_filesystem_billing(FinalizedFilesystemUsage usage,
                                       std::optional<BillingUsageEvent> event) override;
  Result<std::optional<FinalizedFilesystemUsage>> get_finalized_filesystem_usage(
      const Uuid& silo_id, const Uuid& tenant_id, Time period_start) override;
  Result<std::optional<Time>> get_filesystem_billing_cursor(const Uuid& filesystem_id) override;
  Result<> set_filesystem_billing_cursor(const Uuid& filesystem_id, Time cursor) override;

  Result<> put_storage_usage_hour(StorageUsageHour hour) override;
  Result<std::vector<StorageUsageHour>> list_storage_usage_hours(Time from, Time to) override;
  // Succeeds even if there is no such row.
  Result<> delete_storage_usage_hour(Time hour, const Uuid& tenant_id) override;

  Result<std::optional<Time>> get_storage_rollup_watermark() override;
  Result<> set_storage_rollup_watermark(Time watermark) override;
  // Once a slot holds a successful observation, later ones for it are dropped.
  Result<> put_storage_usage_observation(StorageUsageObservation observation) override;
  Result<std::vector<StorageUsageObservation>> list_storage_usage_observations(Time from,
                                                                               Time to) override;
  Result<> delete_storage_usage_observations_before(Time before) override;
  Result<std::optional<Time>> get_filesystem_rollup_watermark() override;
  Result<> set_filesystem_rollup_watermark(Time watermark) override;
  // Unlike the storage observations, a later one replaces whatever the slot holds.
  Result<> put_filesystem_usage_observation(FilesystemUsageObservation observation) override;
  Result<std::vector<FilesystemUsageObservation>> list_filesystem_usage_observations(
      Time from, Time to) override;
  Result<> delete_filesystem_usage_observations_before(Time before) override;

 private:
  // Not owned; the Frame must outlive the store.
  Frame& frame_;
};

}  // namespace corvel::store::mem
