// The hardware report of this node, read from its own BMC through ipmitool's in-band interface.
//
// One fresh collection runs sixteen subcommands in turn, twenty on a Dell machine, each read by
// its parser; a subcommand that fails leaves its part of the report empty. The last report is
// kept for 60 seconds. Each subcommand is given 30 seconds and the whole collection 60: a hung
// BMC is cut off (the child killed, the subcommand counted as failed) and what remains of the
// series is skipped, so that it cannot hold up the node's status for long.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/time.hpp"
#include "corveld-cn-platform/vesprix/ipmi/model.hpp"

namespace corvel::cn_platform {

struct IpmiLimits {
  Duration subcommand = std::chrono::seconds(30);
  Duration collection = std::chrono::seconds(60);
};

class IpmiTool {
 public:
  static constexpr Duration CACHE_LIFETIME = std::chrono::seconds(60);
  static constexpr size_t SEL_ENTRIES_KEPT = 25;

  explicit IpmiTool(Path path = "/usr/sbin/ipmitool", IpmiLimits limits = {},
                    Clock& clock = system_clock())
      : path_(std::move(path)), limits_(limits), clock_(&clock) {}

  const Path& path() const { return path_; }

  /// The output of one subcommand that exited 0 within `limit`; nothing otherwise.
  std::optional<std::string> run(const std::vector<std::string>& args, Duration limit) const;

  /// A report younger than a minute, or a fresh one; nothing without an in-band BMC.
  std::optional<HardwareReport> collect() const;

  /// One whole series of subcommands; nothing when the BMC does not answer "mc info".
  std::optional<HardwareReport> collect_fresh() const;

 private:
  struct CacheEntry {
    HardwareReport report;
    Duration at;  ///< monotonic
  };

  Path path_;
  IpmiLimits limits_;
  Clock* clock_;
  mutable std::mutex cache_lock_;
  mutable std::optional<CacheEntry> cache_;
};

}  // namespace corvel::cn_platform
