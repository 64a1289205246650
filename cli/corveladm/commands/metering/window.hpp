// The period that a metering query covers, and the six flags that choose it.
//
// Periods are reckoned in UTC hours. The timezone only says how local times are read and printed,
// so a PERIOD cell can be pasted back into --hour.
#pragma once

#include "corveladm/commands/metering/timezone.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands::metering {

/// From `start` up to but without `end`: at most 366 days, and none of the hour that is still open.
struct TimeSelection {
  DisplayTimezone timezone;
  Time start;
  Time end;

  Result<> require_hour_alignment() const;
};

struct TimeArgs {
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> hour;
  std::optional<Date> day;
  std::optional<std::string> last;
  std::string timezone;

  void declare(Args& a);

  /// Without flags, the last completed hour.
  Result<TimeSelection> resolve(Time now) const { return resolve_at(now, 0h); }

  /// Without flags, the hour before that, whose evidence has had time to arrive.
  Result<TimeSelection> resolve_finalizable(Time now) const { return resolve_at(now, 1h); }

 private:
  Result<TimeSelection> resolve_at(Time now, Duration lag) const;
};

}  // namespace corveladm::commands::metering
