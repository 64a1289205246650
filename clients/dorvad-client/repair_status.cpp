/*
 * Picks three counts out of Prometheus metrics text. Each line is cut into white-space fields: the
 * first is looked up in a small table of slots, the second becomes the count of the slot it
 * matches. Lines that match no slot are skipped, while a bad value, a repeated metric or a slot
 * still empty at the end fails the whole parse.
 */
#include "dorvad-client/repair_status.hpp"

#include <algorithm>
#include <cmath>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "dorvad-client/error.hpp"

namespace corvel::dorvad {
namespace {

// An empty `count` means "not seen yet", which keeps a missing metric and a repeated one apart
// from a count of 0.
struct Slot {
  std::string_view metric;
  std::string_view display_name;
  std::optional<uint64_t> count;
};

Error malformed(std::string reason) {
  return Error::of(DorvadClientError{DorvadClientError::Kind::Protocol, std::move(reason)});
}

/// Removes the next run between ASCII white space; empty when there is none.
std::string_view pop_field(std::string_view& line) {
  constexpr std::string_view BLANKS = " \t\n\f\r";
  // On a blank line the search gives npos, and `min` turns that into the whole length, since
  // removing more than the view holds is undefined.
  line.remove_prefix(std::min(line.find_first_not_of(BLANKS), line.size()));
  const auto field = line.substr(0, line.find_first_of(BLANKS));
  line.remove_prefix(field.size());
  return field;
}

Result<> set_metric(Slot& slot, std::string_view text) {
  constexpr double TWO_TO_THE_64TH = 0x1p64;
  if (slot.count) return malformed(fmt::format("duplicate {} metric", slot.display_name));

  const auto value = parse_double(text);
  if (!value) return malformed(fmt::format("{} metric is not numeric", slot.display_name));
  // Written as a negation so that NaN, which fails every comparison, is refused too; -0 equals 0
  // and passes.
  if (!(*value >= 0 && *value <= TWO_TO_THE_64TH && *value == std::trunc(*value))) {
    return malformed(fmt::format("{} metric is not a non-negative integer", slot.display_name));
  }

  // 2^64 is what UINT64_MAX becomes when rounded to a double. It does not fit in uint64_t, where
  // the cast would be undefined, so it is read as the maximum.
  slot.count = *value == TWO_TO_THE_64TH ? UINT64_MAX : static_cast<uint64_t>(*value);
  return {};
}

}  // namespace

Result<RepairStatus> parse_repair_status(std::string_view metrics) {
  Slot slots[] = {
      {"dorvas3_replication_underreplicated_gauge", "underreplicated"},
      {"dorvas3_repair_pass_in_flight", "repair pass in flight"},
      {"dorvas3_repair_pass_duration_seconds_count", "completed repair passes"},
  };

  for (auto line : lines(metrics)) {
    line = trim(line);
    // The whole field must equal the name, so `name{node="a"}` and lines that start with `#` find
    // no slot. A third field, such as a timestamp, is never read.
    const auto slot = std::ranges::find(slots, pop_field(line), &Slot::metric);
    const auto value = pop_field(line);
    if (slot != std::end(slots) && !value.empty()) TRY(set_metric(*slot, value));
  }

  for (const auto& slot : slots) {
    if (!slot.count) return malformed(fmt::format("missing {} metric", slot.display_name));
  }
  // The slots are taken by position, so their order above must stay that of the fields of
  // `RepairStatus`.
  return RepairStatus{*slots[0].count, *slots[1].count, *slots[2].count};
}

}  // namespace corvel::dorvad
