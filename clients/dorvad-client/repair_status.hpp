// How far the storage daemon is with restoring replicas, as its Prometheus metrics tell.
#pragma once

#include <cstdint>
#include <string_view>

#include "corvel-base/result.hpp"

namespace corvel::dorvad {

struct RepairStatus {
  uint64_t underreplicated = 0;
  uint64_t repair_passes_in_flight = 0;
  uint64_t completed_repair_passes = 0;

  bool operator==(const RepairStatus&) const = default;
};

/// Each of the three metrics must be there once, without labels, as a count. Fails with a
/// `DorvadClientError` of the kind `Protocol`.
Result<RepairStatus> parse_repair_status(std::string_view metrics);

}  // namespace corvel::dorvad
