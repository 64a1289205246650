// The physical disks and their health, from the host's disk tools: one `DiskHealth` a disk.
//
// `DiskTool::collect` runs diskinfo -Hp (the inventory), iostat -En (error counters and identity),
// iostat -xn 1 2 (rates over one second) and, where smartctl is installed, one SMART report a
// disk, and merges what they say by device name. A tool that cannot be run counts as one that
// printed nothing, and one that fails is read all the same: a missing tool only leaves its fields
// absent. The parsers never fail; every value is kept as the tool printed it, without converting
// units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-record/described.hpp"

namespace corvel::cn_platform {

struct DiskHealth {
  std::string device;
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  std::optional<uint64_t> size_bytes;
  std::optional<bool> ssd;
  std::optional<std::string> slot;  ///< nothing reports it yet
  std::optional<std::string> pool;
  std::optional<std::string> vdev;
  std::optional<std::string> smart;  ///< "PASSED" or "FAILING"
  std::optional<uint64_t> temp_c;
  std::optional<double> wear_pct;  ///< of the rated wear, used
  std::optional<uint64_t> reallocated;
  std::optional<uint64_t> power_on_hours;
  std::optional<uint64_t> soft_errors;
  std::optional<uint64_t> hard_errors;
  std::optional<uint64_t> transport_errors;
  std::optional<uint64_t> pfa;  ///< the predictive failure analysis counter
  std::optional<double> busy_pct;
  std::optional<double> svc_t_ms;  ///< average service time of active requests
  std::optional<double> read_ops;  ///< a second, as are the three below
  std::optional<double> write_ops;
  std::optional<double> read_kbps;
  std::optional<double> write_kbps;
  CORVEL_DESCRIBED;
};

/// One line of `diskinfo -Hp`.
struct InvRow {
  std::string device;
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<uint64_t> size_bytes;
  bool nvme = false;  ///< smartctl then reads it as an NVMe device
  std::optional<bool> ssd;
};

/// One device block of `iostat -En`.
struct EnRow {
  std::optional<uint64_t> soft_errors;
  std::optional<uint64_t> hard_errors;
  std::optional<uint64_t> transport_errors;
  std::optional<uint64_t> pfa;
  std::optional<std::string> serial;
  std::optional<std::string> product;
};

/// One device line of `iostat -xn`; a column that does not read is 0.
struct XnRow {
  double read_ops = 0;
  double write_ops = 0;
  double read_kbps = 0;
  double write_kbps = 0;
  double svc_t_ms = 0;
  double busy_pct = 0;
};

struct SmartRow {
  std::optional<uint64_t> temp_c;
  std::optional<double> wear_pct;
  std::optional<uint64_t> reallocated;
  std::optional<uint64_t> power_on_hours;
  std::optional<std::string> smart;
};

/// The number in the first token after the first `key` in the line.
std::optional<uint64_t> field_after(std::string_view line, std::string_view key);

std::vector<InvRow> parse_diskinfo(std::string_view text);
std::unordered_map<std::string, EnRow> parse_iostat_en(std::string_view text);
/// The last report only: with an interval, the first covers the time since boot.
std::unordered_map<std::string, XnRow> parse_iostat_xn_last(std::string_view text);
/// Nothing when the text is not JSON.
std::optional<SmartRow> parse_smartctl_json(std::string_view text);

/// Where the disk tools are. smartctl is looked for once, when the tool is made, in
/// /opt/tools/sbin, /opt/local/sbin and /usr/sbin, in that order.
class DiskTool {
 public:
  DiskTool();
  DiskTool(Path diskinfo, Path iostat, std::optional<Path> smartctl)
      : diskinfo_(std::move(diskinfo)),
        iostat_(std::move(iostat)),
        smartctl_(std::move(smartctl)) {}

  const Path& diskinfo() const { return diskinfo_; }
  const Path& iostat() const { return iostat_; }
  const std::optional<Path>& smartctl() const { return smartctl_; }

  /// The tool's standard output whatever its exit status; nothing when it cannot be run.
  static std::optional<std::string> run(const Path& program, const std::vector<std::string>& args);

  /// Every disk of the inventory, by device name; `pool` and `vdev` are left for the caller.
  std::vector<DiskHealth> collect() const;

 private:
  Path diskinfo_ = "/usr/bin/diskinfo";
  Path iostat_ = "/usr/bin/iostat";
  std::optional<Path> smartctl_;
};

}  // namespace corvel::cn_platform
