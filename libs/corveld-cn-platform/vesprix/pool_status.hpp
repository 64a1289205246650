// The pools of one `zpool status -v` report. The report is the tool's English text, recognised by
// its header words and its indentation; a line that fits nothing is skipped and a value that does
// not read takes its default, so reading never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::cn_platform {

/// One row of the configuration table: the pool, a vdev, a disk, or a heading such as "spares".
struct PoolDevice {
  uint64_t depth = 0;  ///< 0 for the first row; two more bytes of indent a level
  std::string name;
  std::string state;         ///< empty for a one-word row
  uint64_t read_errors = 0;  ///< 0 when missing or printed with a unit, as in "1.2K"
  uint64_t write_errors = 0;
  uint64_t cksum_errors = 0;
  std::optional<std::string> note;  ///< the sixth word onwards
  CORVEL_DESCRIBED;
};

/// What the "scan:" header says.
struct PoolScan {
  std::string summary;
  std::string kind;  ///< "scrub", "resilver", "trim", "none" or "other"
  bool in_progress = false;
  std::optional<double> percent_done;  ///< the first word such as "45.30%"; null if not finite
  CORVEL_DESCRIBED;
};

struct PoolStatus {
  std::string name;
  std::string state;
  std::optional<std::string> status_line;  ///< with its continuation lines
  std::optional<std::string> action_line;
  std::optional<PoolScan> scan;
  std::vector<PoolDevice> devices;
  std::optional<std::string> errors;  ///< the header line only
  CORVEL_DESCRIBED;
};

/// Every pool of the report, in its order; none for a host without pools.
std::vector<PoolStatus> parse_pool_status_all(std::string_view text);

/// One section's lines, untrimmed; nothing when they hold no "pool:" header.
std::optional<PoolStatus> parse_one_pool(const std::vector<std::string_view>& lines);

PoolScan read_pool_scan(std::string summary);

}  // namespace corvel::cn_platform
