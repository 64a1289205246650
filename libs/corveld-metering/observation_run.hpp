// Consecutive minutes of one period in which a VM was seen with exactly the same configuration. A
// run expands back into its per-minute samples without loss.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-metering/dataset.hpp"

namespace corvel::metering {

struct VmObservationRun {
  Uuid vm_uuid;
  uint32_t run_ordinal = 0;  ///< Its place among the runs of the same VM in the period, from 0.
  uint8_t first_minute = 0;
  uint8_t last_minute = 0;  ///< Inclusive.

  // Diagnostic only: accounting uses the minutes, not the wall clock.
  Time first_observed_at;
  Time last_observed_at;

  uint32_t observation_count = 0;
  uint64_t largest_gap_millis = 0;

  // The configuration that every observation of the run shares.
  std::optional<Time> cn_boot_time;
  std::string state;
  std::string zone_state;
  std::string brand;
  bool do_not_inventory = false;
  std::optional<uint64_t> cpu_cap;
  std::optional<uint64_t> memory_bytes;
  std::vector<MeteringDataset> datasets;
  std::optional<Uuid> billing_id;
  Uuid instance_id;
  Uuid tenant_id;
  Uuid project_id;
  std::optional<Uuid> silo_id;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
