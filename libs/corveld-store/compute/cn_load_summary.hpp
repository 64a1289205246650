// The load rollup of one compute node over a five-minute and a one-day window, written by the
// control plane's load materializer and read by placement's load scorers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct CnLoadSummary {
  Uuid server_uuid;
  float cpu_p50_5m = 0;
  float cpu_p95_5m = 0;
  float cpu_max_5m = 0;
  float cpu_p50_1d = 0;
  float cpu_p95_1d = 0;
  float cpu_max_1d = 0;
  uint64_t ram_used_p95_5m = 0;
  uint64_t ram_used_p95_1d = 0;
  std::map<std::string, uint64_t> disk_used_bytes_p95_5m;
  std::map<std::string, uint64_t> disk_used_bytes_p95_1d;
  uint64_t nic_tx_bps_p95_5m = 0;
  uint64_t nic_tx_bps_p95_1d = 0;
  uint64_t nic_rx_bps_p95_5m = 0;
  uint64_t nic_rx_bps_p95_1d = 0;
  uint32_t samples_5m = 0;
  uint32_t samples_1d = 0;
  Time last_refreshed_at;
  /// Too few samples or a failed query; readers also count a row too old as stale.
  bool stale = false;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
