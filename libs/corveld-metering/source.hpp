// The identity of the sealed file from which a compute node made a metering summary.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::metering {

struct MeteringSource {
  uint32_t record_schema_version = 0;
  Uuid file_id;
  std::string sha256;  ///< In hexadecimal.
  uint64_t size_bytes = 0;
  Time period_start;  ///< The start of the hour that the file covers.
  Time created_at;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::metering
