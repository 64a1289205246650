// The records in which the control plane keeps its metering evidence. Compute metering: for each
// accepted summary a small receipt, one record per VM run and one per detailed scan error, all
// under the identity of the delivering compute node as authenticated; beside them each node's
// latest agent status and the intervals it was expected to meter. Storage metering: one
// observation per workspace and collection slot, rolled up into hour rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-metering/agent_health.hpp"
#include "corveld-metering/attribution.hpp"
#include "corveld-metering/coverage.hpp"
#include "corveld-metering/observation_run.hpp"
#include "corveld-metering/scan_error.hpp"
#include "corveld-metering/source.hpp"

namespace corvel::store {

struct MeteringVmRun {
  Uuid authenticated_cn_uuid;
  Uuid source_file_id;
  metering::VmObservationRun observation;
  std::optional<Uuid> silo_id;  ///< always written, null when ingestion resolved none
  metering::MeteringAttributionSource attribution_source =
      metering::MeteringAttributionSource::Unresolved;
  CORVEL_DESCRIBED;
};

struct MeteringStoredError {
  Uuid authenticated_cn_uuid;
  Uuid source_file_id;
  metering::MeteringScanError error;
  CORVEL_DESCRIBED;
};

/// Which compact interpretation of a sealed file was accepted; it carries counts, not the runs or
/// errors, so that it stays small.
struct MeteringFileReceipt {
  Uuid authenticated_cn_uuid;
  metering::MeteringSource source;
  std::string summary_sha256;
  uint32_t schema_version = 0;
  uint32_t summarizer_version = 0;
  metering::MeteringCoverage coverage;
  Time received_at;
  uint32_t run_count = 0;
  uint32_t error_count = 0;
  CORVEL_DESCRIBED;
};

enum class MeteringExpectationTransition { AgentReady, CnDisabled, CnRemoved, Unknown };
CORVEL_DESCRIBED_ENUM(MeteringExpectationTransition);

/// Open while `expected_until` and `closed_by` are absent.
struct MeteringCnExpectation {
  Uuid cn_uuid;
  Time expected_from;
  std::optional<Time> expected_until;
  MeteringExpectationTransition opened_by = MeteringExpectationTransition::Unknown;
  std::optional<MeteringExpectationTransition> closed_by;
  CORVEL_DESCRIBED;
};

struct StoredMeteringAgentHealth {
  Uuid cn_uuid;
  Time received_at;
  metering::MeteringAgentHealth health;
  CORVEL_DESCRIBED;
};

enum class StorageUsageFailureCategory { Transport, Upstream, Inventory, Unknown };
CORVEL_DESCRIBED_ENUM(StorageUsageFailureCategory);

struct StorageUsageOutcome {
  struct Success {
    uint64_t used_bytes = 0;
    uint64_t used_objects = 0;
    bool usage_backfilled = false;  ///< only a backfilled reading may be billed
    CORVEL_DESCRIBED;
  };
  struct Failed {
    StorageUsageFailureCategory category = StorageUsageFailureCategory::Unknown;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(StorageUsageOutcome, Success, Failed);
};

struct StorageUsageObservation {
  Time slot;
  Time collected_at;
  Uuid silo_id;
  Uuid tenant_id;
  Uuid storage_cluster_id;
  Uuid workspace_id;
  std::string workspace;
  StorageUsageOutcome outcome;
  CORVEL_DESCRIBED;
};

/// A pure function of its hour's observations: the rollup overwrites it.
struct StorageUsageHour {
  Time hour;
  Uuid silo_id;
  Uuid tenant_id;
  Uuid storage_cluster_id;
  Uuid workspace_id;
  uint64_t byte_minutes = 0;
  uint32_t observed_slots = 0;
  uint32_t failed_slots = 0;
  uint32_t not_backfilled_slots = 0;
  uint32_t expected_slots = 0;
  uint64_t used_objects = 0;
  Time computed_at;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
