/*
 * Keeps the history of a size as steps and turns it into billable byte-seconds per hour. The steps
 * stand in time order: `resize` moves a step that would come too early up to the last one, and the
 * searches and sums rely on that order. Instants are cut to whole seconds on entry, so the covered
 * time adds up without fractions.
 */
#include "corveld-store/ledger/size_ledger.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/number.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(LedgerSize, FIELD(at), FIELD(size_bytes));

CORVEL_RECORD(SizeLedger, doc("Each size and the instant it took effect, and when billing ended."),
              FIELD(sizes).doc("Oldest first. The first entry is when billing started."),
              FIELD(deleted_at).doc("When the row was removed; nothing is billed from here on."));

namespace {

constexpr int64_t HOUR_SECONDS = 3600;
constexpr Duration HOUR = std::chrono::hours(1);

// The sum needs 128 bits because seconds times 1'000'000'000 can overflow 64 bits before the range
// is tested.
bool in_nanosecond_range(Time at) {
  const __int128 nanos = __int128{at.unix_seconds()} * 1'000'000'000 + at.subsec_nanos();
  return nanos >= std::numeric_limits<int64_t>::min() &&
         nanos <= std::numeric_limits<int64_t>::max();
}

}  // namespace

Time truncated_to_second(Time at) {
  return in_nanosecond_range(at) ? Time::from_unix(at.unix_seconds()) : at;
}

std::optional<Time> start_of_hour(Time at) {
  if (!in_nanosecond_range(at)) return std::nullopt;
  const int64_t seconds = at.unix_seconds();
  // Division rounds toward zero, so an instant before 1970 needs one less: -1 second gives 0 - 1 =
  // -1, the hour that starts at -3600.
  const int64_t floor = seconds / HOUR_SECONDS - (seconds % HOUR_SECONDS < 0);
  return Time::from_unix(floor * HOUR_SECONDS);
}

SizeLedger SizeLedger::starting(uint64_t size_bytes, Time at) {
  SizeLedger ledger;
  ledger.sizes.reserve(1);
  ledger.sizes.push_back({truncated_to_second(at), size_bytes});
  return ledger;
}

void SizeLedger::delete_at(Time at) {
  deleted_at = truncated_to_second(at);
}

void SizeLedger::resize(uint64_t size_bytes, Time at) {
  Time t = truncated_to_second(at);
  if (!sizes.empty() && t < sizes.back().at) t = sizes.back().at;
  sizes.push_back({t, size_bytes});

  const auto hour = start_of_hour(t);
  if (!hour) return;
  const auto first =
      std::ranges::find_if(sizes, [&](const LedgerSize& s) { return s.at >= *hour; });
  if (sizes.end() - first < 4) return;

  // Collapse the hour: the time covered by a non-zero size and the largest of those sizes stay.
  Duration covered{0};
  uint64_t peak = 0;
  for (auto step = first; step + 1 != sizes.end(); ++step) {
    const auto& next = *(step + 1);
    if (step->size_bytes != 0 && next.at > step->at) {
      covered += next.at - step->at;
      peak = std::max(peak, step->size_bytes);
    }
  }
  // Take 10 bytes at 10:00, 0 at 10:10, 5 at 10:20 and 20 at 10:30: 20 minutes are covered at a
  // peak of 10, which leaves 10 at 10:00, 0 at 10:20 and 20 at 10:30. The hour comes to 3000 * 20
  // byte-seconds before and after.
  const Time from = first->at;
  const LedgerSize newest = sizes.back();
  sizes.erase(first, sizes.end());
  if (peak != 0) sizes.push_back({from, peak});
  sizes.push_back({from + covered, 0});
  sizes.push_back(newest);
}

void SizeLedger::compact(Time horizon) {
  // Searching backwards from the newest step keeps the last added of several at one instant. Where
  // all steps start after the horizon, nothing is dropped.
  const auto kept = std::ranges::find_if(sizes.rbegin(), sizes.rend(),
                                         [&](const LedgerSize& s) { return s.at <= horizon; });
  if (kept == sizes.rend()) return;
  sizes.erase(sizes.begin(), std::prev(kept.base()));
}

std::optional<Time> SizeLedger::first_hour() const {
  if (sizes.empty()) return std::nullopt;
  return start_of_hour(sizes.front().at);
}

bool SizeLedger::overlaps_hour(Time hour) const {
  if (sizes.empty() || !(sizes.front().at < hour + HOUR)) return false;
  return !deleted_at || hour < *deleted_at;
}

uint64_t SizeLedger::hour_byte_seconds(Time hour) const {
  Time end = hour + HOUR;
  if (deleted_at && *deleted_at < end) end = *deleted_at;

  Duration covered{0};
  uint64_t peak = 0;
  for (size_t k = 0; k != sizes.size(); ++k) {
    const Time from = std::max(hour, sizes[k].at);
    // A step holds until the next one starts, and the last until the hour or the billing ends.
    const Time to = k + 1 == sizes.size() ? end : std::min(end, sizes[k + 1].at);
    if (to > from && sizes[k].size_bytes != 0) {
      covered += to - from;
      peak = std::max(peak, sizes[k].size_bytes);
    }
  }
  const auto seconds =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(covered).count());
  return saturating_mul(seconds, peak);
}

}  // namespace corvel::store
