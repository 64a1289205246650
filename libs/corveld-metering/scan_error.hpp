// What went wrong in a scan of a compute node's inventory. Reading checks the shape of these
// values only, not how they tie in with the scans of a summary.
#pragma once

#include <cstdint>
#include <optional>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::metering {

/// Categories sort in this order.
enum class MeteringErrorCategory {
  QuarnLookupFailed,
  QuarnLookupTimedOut,
  MissingRequiredField,
  InvalidUuid,
  InvalidNumericField,
  InvalidFieldType,
  ZfsListFailed,
  ZfsListTimedOut,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(MeteringErrorCategory);

/// One detailed error retained from a committed scan.
struct MeteringScanError {
  uint8_t minute_of_period = 0;
  uint32_t error_ordinal = 0;  ///< Its place among the errors of the same scan, from 0.
  std::optional<Uuid> vm_uuid;
  MeteringErrorCategory category{};
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
