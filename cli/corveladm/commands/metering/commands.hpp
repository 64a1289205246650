// The subtree of metering evidence, observed usage and billing.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command METERING;

namespace metering {

extern const Command BILLING;
extern const Command COVERAGE;
extern const Command GAPS;
extern const Command EVIDENCE_FILE;
extern const Command TRACE;
extern const Command USAGE;
extern const Command REVIEW;
extern const Command STORAGE_USAGE;

}  // namespace metering
}  // namespace corveladm::commands
