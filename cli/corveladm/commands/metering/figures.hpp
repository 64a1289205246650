// The numbers and verdicts of the reports as text. Figures are worked out in integers and cut off,
// never rounded, so that none claims more than was observed.
#pragma once

#include "corvel-admin-client/types/billing.hpp"
#include "corvel-base/number.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands::metering {

inline constexpr uint64_t GIB = uint64_t{1} << 30;

// What one hour of each quantity comes to; a CPU cap of 100 is one CPU.
inline constexpr uint64_t HOUR_MILLIS = 3'600'000;
inline constexpr uint64_t CPU_HOUR = 100 * HOUR_MILLIS;
inline constexpr uint64_t GIB_HOUR = GIB * HOUR_MILLIS;

/// `amount / unit` with that many decimals.
std::string decimal(uint128 amount, uint64_t unit, int decimals);

/// "1.50", or no value.
std::optional<std::string> gib_label(std::optional<uint64_t> bytes);

/// "59.9s"
std::string seconds_label(uint64_t millis);

/// "1.500", or ">=1.500" for a lower bound; "-" when nothing is known, "invalid" for no number.
std::string quantity_label(const admin::EvidenceQuantity& quantity, uint64_t unit);

/// "complete", or the status with its weightiest reason: "incomplete/no-scans".
std::string status_label(admin::MeteringEvidenceStatus status,
                         const std::vector<admin::EvidenceReason>& reasons);

}  // namespace corveladm::commands::metering
