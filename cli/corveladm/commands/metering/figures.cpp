/*
 * Turns integer amounts and evidence verdicts into short text for tables. The figures go through
 * decimal, which divides without floating point, and the other label functions choose its unit and
 * number of decimals.
 */
#include "corveladm/commands/metering/figures.hpp"

#include <algorithm>

namespace corveladm::commands::metering {
namespace {

using enum admin::EvidenceReason;

// The order matters: status_label shows the first entry that is among the reasons. With both
// Unknown and ClockRegression present, it shows "clock-back".
constexpr std::pair<admin::EvidenceReason, std::string_view> REASONS_BY_WEIGHT[] = {
    {NoScans, "no-scans"},
    {IncompleteScan, "scan-error"},
    {MultiCnConflict, "cn-conflict"},
    {ClockRegression, "clock-back"},
    {UnknownBootEpoch, "unknown-boot"},
    {MissingDimension, "missing-value"},
    {UnknownState, "unknown-state"},
    {FleetCoverageIncomplete, "missed-report"},
    {UnobservedInterval, "unobserved"},
    {NoExpectation, "not-expected"},
    {IndexBackfillIncomplete, "backfilling"},
    {ErrorDetailUnavailable, "detail-lost"},
    {Unknown, "unknown-reason"},
};

}  // namespace

std::string decimal(uint128 amount, uint64_t unit, int decimals) {
  // Only the remainder is scaled, so no amount can overflow.
  uint128 fraction = amount % unit;
  // The remainder is below 2^64, so up to 19 decimals fit in 128 bits. For 1050 by 1000 with two
  // decimals, 50 becomes 5000, then 5, which the padding prints as "1.05".
  for (int i = 0; i < decimals; ++i) fraction *= 10;
  return fmt::format("{}.{:0{}}", amount / unit, fraction / unit, decimals);
}

std::optional<std::string> gib_label(std::optional<uint64_t> bytes) {
  if (!bytes) return std::nullopt;
  return decimal(*bytes, GIB, 2);
}

std::string seconds_label(uint64_t millis) {
  return decimal(millis, 1000, 1) + "s";
}

std::string quantity_label(const admin::EvidenceQuantity& quantity, uint64_t unit) {
  const auto amount = parse_int<uint128>(quantity.value);
  if (!amount) return "invalid";
  if (quantity.exact) return decimal(*amount, unit, 3);
  // Zero as a lower bound says nothing, hence the dash; an exact zero prints as "0.000".
  return *amount == 0 ? "-" : ">=" + decimal(*amount, unit, 3);
}

std::string status_label(admin::MeteringEvidenceStatus status,
                         const std::vector<admin::EvidenceReason>& reasons) {
  const auto word = record::cli_name(status);
  if (status == admin::MeteringEvidenceStatus::Complete) return word;

  for (const auto& [reason, short_word] : REASONS_BY_WEIGHT) {
    if (std::ranges::count(reasons, reason) > 0) return fmt::format("{}/{}", word, short_word);
  }
  return word;
}

}  // namespace corveladm::commands::metering
