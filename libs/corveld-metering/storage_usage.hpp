// The answer of a logical object-storage usage query: rows integrated from periodic samples,
// always an estimate, with the identity of the hourly rollup rows they came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-metering/query.hpp"

namespace corvel::metering {

enum class StorageUsageReason {
  MissingObservation,
  CollectionFailed,
  UsageNotBackfilled,
  SampledEstimate,  ///< Always among a row's reasons.
  Unknown,
};
CORVEL_DESCRIBED_ENUM(StorageUsageReason);

/// Both absent for a row of the whole data center.
struct StorageUsageScopeValue {
  std::optional<Uuid> silo_id;
  std::optional<Uuid> tenant_id;
  CORVEL_DESCRIBED;
};

struct StorageUsageRow {
  Time period_start;
  Time period_end;  ///< Exclusive.
  StorageUsageScopeValue scope;
  std::string logical_byte_millis;  ///< Decimal digits; may exceed 64 bits.
  uint64_t expected_duration_millis = 0;
  uint64_t observed_duration_millis = 0;
  uint64_t unknown_duration_millis = 0;
  MeteringEvidenceStatus evidence_status{};
  std::vector<StorageUsageReason> reasons;
  CORVEL_DESCRIBED;
};

struct StorageUsageEvidenceSet {
  uint64_t evidence_row_count = 0;
  std::string evidence_digest;
  Time evaluated_at;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
