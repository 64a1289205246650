// The status document of one compute node, gathered afresh from its probes on every call.
//
// `collect` runs its probes one after another and never fails: a probe that fails leaves its
// section out and logs one event, and the rest of the document is still written. Every object of
// the document keeps its keys in byte order; a number that is not finite is written as null.
// The pool statistics are not gathered here but read from the latest snapshot that their own
// schedule keeps.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/time.hpp"
#include "corvel-record/value.hpp"
#include "corveld-cn-platform/cn_status/disk_usage.hpp"
#include "corveld-cn-platform/vesprix/disks.hpp"
#include "corveld-cn-platform/vesprix/ipmi/ipmi_tool.hpp"
#include "corveld-cn-platform/vesprix/kstat.hpp"
#include "corveld-cn-platform/vesprix/pool_stats.hpp"
#include "corveld-cn-platform/vesprix/pool_status.hpp"
#include "corveld-cn-platform/vesprix/quarn.hpp"
#include "corveld-cn-platform/vesprix/reservoir.hpp"
#include "corveld-cn-platform/vesprix/sysinfo.hpp"
#include "corveld-cn-platform/vesprix/zfs.hpp"

namespace corvel::cn_platform {

/// Reads the host's sysinfo; nothing when it cannot, having logged why. Callable from any thread.
class SysinfoLoader {
 public:
  virtual ~SysinfoLoader() = default;
  virtual std::optional<Sysinfo> load() const = 0;
};

/// Runs /usr/bin/sysinfo. A run that outlasts its limit is killed and counts as failed, so a hung
/// tool cannot stop the node's heartbeats.
class LiveSysinfo final : public SysinfoLoader {
 public:
  static constexpr Duration LIMIT = std::chrono::seconds(60);

  explicit LiveSysinfo(Path program = "/usr/bin/sysinfo", Duration limit = LIMIT)
      : program_(std::move(program)), limit_(limit) {}

  /// The sysinfo document, or a `SysinfoError`.
  Result<Sysinfo> read() const;

  std::optional<Sysinfo> load() const override;

 private:
  Path program_;
  Duration limit_;
};

/// Changes the VM list before it is written into the document.
class VmStateOverride {
 public:
  virtual ~VmStateOverride() = default;
  virtual void apply(record::Array& vms) const = 0;
};

/// A section of the caller's, written after the built-in ones; nothing adds no key.
using ExtraSection = std::function<std::optional<record::Value>()>;

class StatusCollector {
 public:
  StatusCollector(std::shared_ptr<const QuarnTool> quarn_tool,
                  std::shared_ptr<const ZfsTool> zfs_tool,
                  std::shared_ptr<const KstatTool> kstat_tool,
                  std::shared_ptr<const ReservoirTool> reservoir_tool, DiskUsageSampler disk_usage,
                  PoolStatsReader pool_stats);

  StatusCollector&& with_disk_tool(std::shared_ptr<const DiskTool> tool) &&;
  StatusCollector&& with_ipmi_tool(std::shared_ptr<const IpmiTool> tool) &&;
  StatusCollector&& with_sysinfo_loader(std::shared_ptr<const SysinfoLoader> loader) &&;
  StatusCollector&& with_vm_state_override(std::shared_ptr<const VmStateOverride> override_) &&;
  StatusCollector&& with_extra_section(std::string name, ExtraSection provider) &&;
  /// The clock of "vms_at", "timestamp" and the staleness of the pool statistics.
  StatusCollector&& with_clock(Clock& clock) &&;

  /// The latest pool statistics, or "pool stats snapshot is stale".
  Result<std::shared_ptr<const PoolSnapshot>> fresh_pool_snapshot() const;

  /// The status document, an object.
  record::Value collect() const;

  const DiskTool& disk_tool() const { return *disk_tool_; }
  const IpmiTool& ipmi_tool() const { return *ipmi_tool_; }
  const SysinfoLoader& sysinfo_loader() const { return *sysinfo_loader_; }
  bool has_vm_state_override() const { return vm_state_override_ != nullptr; }
  size_t extra_section_count() const { return extra_sections_.size(); }

 private:
  record::Array collect_vms() const;
  void collect_zpool_status(record::Object& document) const;
  std::vector<PoolStatus> collect_zpool_detail(record::Object& document) const;
  void collect_snapshot_summary(record::Object& document) const;
  void collect_disks(record::Object& document, const std::vector<PoolStatus>& pools) const;
  void collect_memory(record::Object& document) const;
  void collect_reservoir(record::Object& document) const;
  void collect_hardware(record::Object& document) const;
  void collect_disk_usage(record::Object& document, const record::Array& vms) const;
  void collect_boot_time(record::Object& document) const;

  std::shared_ptr<const QuarnTool> quarn_tool_;
  std::shared_ptr<const ZfsTool> zfs_tool_;
  std::shared_ptr<const KstatTool> kstat_tool_;
  std::shared_ptr<const ReservoirTool> reservoir_tool_;
  DiskUsageSampler disk_usage_;
  std::shared_ptr<const DiskTool> disk_tool_;
  std::shared_ptr<const IpmiTool> ipmi_tool_;
  std::shared_ptr<const SysinfoLoader> sysinfo_loader_;
  std::vector<std::pair<std::string, ExtraSection>> extra_sections_;
  std::shared_ptr<const VmStateOverride> vm_state_override_;
  PoolStatsReader pool_stats_;
  Clock* clock_;
};

}  // namespace corvel::cn_platform
