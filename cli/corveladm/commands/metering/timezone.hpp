// The zone in which a report prints its times and reads the local times that an operator types:
// a fixed offset, or a zone of the system's IANA database.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"

namespace cctz {
class time_zone;
}

namespace corveladm::commands::metering {

using corvel::Result;
using corvel::Time;

/// The default is UTC.
class DisplayTimezone {
 public:
  /// "UTC", "Z", an offset such as "-04:00", or a zone's name in its exact case. Never a path.
  static Result<DisplayTimezone> parse(std::string_view text);

  /// "UTC", "-04:00" or "America/New_York"; `parse` reads it back.
  const std::string& label() const { return label_; }

  /// `Time::format` of the local time; "%:z" stands for the offset, "+00:00" in UTC.
  std::string local_format(Time time, std::string_view pattern) const;

  /// "2026-08-06T08:00:00-04:00"
  std::string instant(Time time) const { return local_format(time, "%Y-%m-%dT%H:%M:%S%:z"); }

  /// When this zone's clocks show what UTC's show at `reading`. Nothing for a reading that they
  /// skip or show twice.
  std::optional<Time> from_local(Time reading) const;

 private:
  std::string label_ = "UTC";
  int fixed_offset_ = 0;
  std::shared_ptr<const cctz::time_zone> rules_;
};

/// Turns a final "-4:00" into "-04:00".
std::string pad_offset_hour(std::string_view text);

}  // namespace corveladm::commands::metering
