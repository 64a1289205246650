// Whether the silo of a stored VM run was resolved while the run was ingested.
#pragma once

#include "corvel-record/described.hpp"

namespace corvel::metering {

enum class MeteringAttributionSource {
  ResolvedAtIngest,
  Unresolved,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(MeteringAttributionSource);

}  // namespace corvel::metering
