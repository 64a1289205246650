/*
 * Builds the node's status document by running one collector for each section. A section whose
 * source fails is logged and mostly left out, so one broken tool does not cost the rest of the
 * document. Two results are passed on: the VM list, after any override, feeds the disk usage
 * sample, and the parsed pools assign disks to their pools. Pool figures come from a snapshot kept
 * by the reader, while pool health comes from running a command.
 */
#include "corveld-cn-platform/cn_status/collector.hpp"

#include "corvel-base/log.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corveld-cn-platform/cn_status/status_shaping.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/tool_failure.hpp"

namespace corvel::cn_platform {
namespace {

constexpr Logger LOG{"corveld_cn_platform::cn_status::collector"};

constexpr uint64_t LARGEST_SNAPSHOTS = 25;

/// The message of a probe's failure, its own cause's where it has one.
std::string message_of(const Error& error) {
  return error.joined();
}

// A figure that is missing or no digits counts 0, so one bad column does not drop its pool.
uint64_t figure(const ZfsRow& row, std::string_view key) {
  const auto text = row[key].as_string();
  return text ? read_unsigned(*text).value_or(0) : 0;
}

}  // namespace

// Fails in three distinct ways: the program could not be run, it exited with a failure, or its
// output did not parse. Invalid UTF-8 is replaced, not refused, in both the output and the error
// text.
Result<Sysinfo> LiveSysinfo::read() const {
  const ProcessSpec spec{.argv = {program_.native()}, .inherit_stdin = true, .timeout = limit_};
  auto ran = run_tool(spec);
  if (!ran) {
    return Error::of(
        SysinfoError{SysinfoError::Spawn{shown_path(program_), std::move(ran.error())}});
  }
  if (!ran->status.success()) {
    return Error::of(SysinfoError{SysinfoError::Exit{shown_path(program_), ran->status.to_string(),
                                                     from_utf8_lossy(ran->err)}});
  }
  return Sysinfo::from_json(from_utf8_lossy(ran->out));
}

// Turns a failure into a warning and no value, so callers need handle only absence.
std::optional<Sysinfo> LiveSysinfo::load() const {
  auto sysinfo = read();
  if (!sysinfo) {
    LOG.warn("failed to read sysinfo error=\"{}\"", message_of(sysinfo.error()));
    return std::nullopt;
  }
  return std::move(*sysinfo);
}

// The disk, IPMI and sysinfo sources and the clock start with the real ones; the `with_` methods
// replace them before use.
StatusCollector::StatusCollector(std::shared_ptr<const QuarnTool> quarn_tool,
                                 std::shared_ptr<const ZfsTool> zfs_tool,
                                 std::shared_ptr<const KstatTool> kstat_tool,
                                 std::shared_ptr<const ReservoirTool> reservoir_tool,
                                 DiskUsageSampler disk_usage, PoolStatsReader pool_stats)
    : quarn_tool_(std::move(quarn_tool)),
      zfs_tool_(std::move(zfs_tool)),
      kstat_tool_(std::move(kstat_tool)),
      reservoir_tool_(std::move(reservoir_tool)),
      disk_usage_(std::move(disk_usage)),
      disk_tool_(std::make_shared<DiskTool>()),
      ipmi_tool_(std::make_shared<IpmiTool>()),
      sysinfo_loader_(std::make_shared<LiveSysinfo>()),
      pool_stats_(std::move(pool_stats)),
      clock_(&system_clock()) {}

// Like the other `with_` methods, this works on an expiring collector and returns a reference to
// that same object, not a new one. The end of a chain must be moved into a variable before the
// temporary goes away.
StatusCollector&& StatusCollector::with_disk_tool(std::shared_ptr<const DiskTool> tool) && {
  disk_tool_ = std::move(tool);
  return std::move(*this);
}

StatusCollector&& StatusCollector::with_ipmi_tool(std::shared_ptr<const IpmiTool> tool) && {
  ipmi_tool_ = std::move(tool);
  return std::move(*this);
}

StatusCollector&& StatusCollector::with_sysinfo_loader(
    std::shared_ptr<const SysinfoLoader> loader) && {
  sysinfo_loader_ = std::move(loader);
  return std::move(*this);
}

StatusCollector&& StatusCollector::with_vm_state_override(
    std::shared_ptr<const VmStateOverride> override_) && {
  vm_state_override_ = std::move(override_);
  return std::move(*this);
}

// Sections run in the order in which they were added.
StatusCollector&& StatusCollector::with_extra_section(std::string name, ExtraSection provider) && {
  extra_sections_.emplace_back(std::move(name), std::move(provider));
  return std::move(*this);
}

StatusCollector&& StatusCollector::with_clock(Clock& clock) && {
  // Only the address is kept, so the clock must outlive the collector.
  clock_ = &clock;
  return std::move(*this);
}

// Refuses a stale snapshot but not one whose listing failed; a caller that uses the pool list has
// to check `list_failure` itself.
Result<std::shared_ptr<const PoolSnapshot>> StatusCollector::fresh_pool_snapshot() const {
  auto snapshot = pool_stats_.latest();
  if (snapshot->is_stale(*clock_)) return fail("pool stats snapshot is stale");
  return snapshot;
}

record::Value StatusCollector::collect() const {
  record::Object document;
  // Taken before the VM lookup, whereas "timestamp" is taken after the built-in sections, so the
  // two can differ by the time that collection takes.
  document.set("vms_at", clock_->now().to_rfc3339());

  auto vms = collect_vms();
  // Must come before both uses of the list, so that the posted VMs and the disk usage sample see
  // the same states.
  if (vm_state_override_) vm_state_override_->apply(vms);
  document.set("vms", vms_for_post(vms));

  collect_zpool_status(document);
  const auto pools = collect_zpool_detail(document);
  // Reads the latest snapshot without the staleness test, so failures are still reported when the
  // figures themselves are withheld.
  if (auto failures = pool_failures_field(*pool_stats_.latest())) {
    document.set("zpoolStatsFailures", std::move(*failures));
  }
  collect_snapshot_summary(document);
  collect_disks(document, pools);
  collect_memory(document);
  collect_reservoir(document);
  collect_hardware(document);
  collect_disk_usage(document, vms);
  collect_boot_time(document);
  document.set("timestamp", clock_->now().to_rfc3339());

  for (const auto& [name, provider] : extra_sections_) {
    // A provider that returns nothing leaves its section out.
    if (auto value = provider()) document.set(name, std::move(*value));
  }
  return document;
}

// A failed lookup gives an empty list, so unlike most sections "vms" is present even then.
record::Array StatusCollector::collect_vms() const {
  auto vms = quarn_tool_->lookup(vm_fields());
  if (!vms) {
    LOG.warn("failed to collect VM list error=\"{}\"", message_of(vms.error()));
    return {};
  }
  return std::move(*vms);
}

void StatusCollector::collect_zpool_status(record::Object& document) const {
  // The lambda gives TRY and the early returns a scope of their own: they end this section and not
  // the whole collection.
  auto status = [&]() -> Result<record::Object> {
    const auto snapshot = TRY(fresh_pool_snapshot());
    if (snapshot->list_failure) return fail("{}", snapshot->list_failure->error);
    record::Object pools;
    for (const auto& pool : snapshot->pools) {
      const auto name = pool.list_row["name"].as_string();
      // A single row without a name fails the whole section, so it is never posted with some pools
      // silently missing.
      if (!name) return fail("zpool row missing 'name' field");
      // With "free" at "30" and "allocated" at "70", the pool gets 30 bytes available and 70 used.
      pools.set(*name,
                record::Object{
                    {"bytes_available", record::Value::natural(figure(pool.list_row, "free"))},
                    {"bytes_used", record::Value::natural(figure(pool.list_row, "allocated"))},
                });
    }
    return pools;
  }();
  if (!status) {
    LOG.warn("failed to collect zpool status error=\"{}\"", message_of(status.error()));
    return;
  }
  document.set("zpoolStatus", std::move(*status));
}

// Joins two sources by pool name: health from the text of `zpool status -v`, and device rows from
// the snapshot. The parsed pools are returned as well, because the disks section needs them.
std::vector<PoolStatus> StatusCollector::collect_zpool_detail(record::Object& document) const {
  std::vector<PoolStatus> pools;
  if (auto out = run_cmd(zfs_tool_->zpool_path(), {"status", "-v"})) {
    pools = parse_pool_status_all(*out);
  } else {
    LOG.warn("failed to collect zpool detail error=\"{}\"", message_of(out.error()));
  }

  record::Object health, devices;
  for (const auto& pool : pools) {
    health.set(pool.name, record::to_value(pool));
    auto rows = [&]() -> Result<record::Value> {
      // Fetched again for each pool, so a snapshot that goes stale midway costs only the later
      // pools their device rows.
      const auto snapshot = TRY(fresh_pool_snapshot());
      const auto* stats = snapshot->pool(pool.name);
      if (!stats || !stats->iostat_rows) {
        return fail("no iostat for the pool in the pool stats snapshot");
      }
      return record::to_value(*stats->iostat_rows);
    }();
    if (!rows) {
      LOG.warn("failed to collect iostat error=\"{}\" pool={}", message_of(rows.error()),
               pool.name);
      // The pool keeps its health entry, set above, and is missing only from the devices.
      continue;
    }
    devices.set(pool.name, std::move(*rows));
  }
  // Both are set even when the command failed, and are then empty objects.
  document.set("zpoolHealth", std::move(health));
  document.set("zpoolDevices", std::move(devices));
  return pools;
}

void StatusCollector::collect_snapshot_summary(record::Object& document) const {
  // The summary needs the complete listing, so the call is given no condition for stopping early.
  const auto rows =
      zfs_tool_->list_datasets_until({.dataset_kind = DatasetKind::Snapshot}, GiveUp::never());
  if (!rows) {
    LOG.warn("failed to collect snapshot summary error=\"{}\"", message_of(rows.error()));
    return;
  }
  document.set("zfsSnapshotSummary",
               record::to_value(summarize_snapshots(*rows, LARGEST_SNAPSHOTS)));
}

void StatusCollector::collect_disks(record::Object& document,
                                    const std::vector<PoolStatus>& pools) const {
  auto disks = disk_tool_->collect();
  // Must happen before the disks are converted. When the pool status could not be read, `pools` is
  // empty and the disks are still reported.
  assign_pool_membership(disks, pools);
  if (!disks.empty()) document.set("disks", record::to_value(disks));
}

void StatusCollector::collect_memory(record::Object& document) const {
  const auto memory = kstat_tool_->memory();
  if (!memory) {
    LOG.warn("failed to collect memory info error=\"{}\"", message_of(memory.error()));
    return;
  }
  document.set("meminfo", record::to_value(*memory));
}

void StatusCollector::collect_reservoir(record::Object& document) const {
  const auto state = reservoir_tool_->query_unless_busy();
  // The result has two layers: the outer one is empty while a resize holds the reservoir, and the
  // inner one carries a failed query. Only after both tests may `**state` be read.
  if (!state) {
    LOG.debug("reservoir busy (resize in progress); skipping this tick");
    return;
  }
  if (!*state) {
    LOG.debug("failed to query reservoir error=\"{}\"", message_of(state->error()));
    return;
  }
  document.set("reservoir", record::to_value(**state));
}

void StatusCollector::collect_hardware(record::Object& document) const {
  const auto report = ipmi_tool_->collect();
  // No report means that there is no controller to ask, so the document has no "hardware" member
  // at all.
  if (!report) {
    LOG.debug("no in-band BMC; skipping hardware section");
    return;
  }
  document.set("hardware", record::to_value(*report));
}

void StatusCollector::collect_disk_usage(record::Object& document, const record::Array& vms) const {
  // The sampler gets a reduced view of the VMs. If the VM lookup failed, that view is made from an
  // empty list.
  const auto usage = disk_usage_.sample(vm_snapshots_for_disk_usage(vms));
  if (!usage) {
    LOG.warn("failed to collect disk usage error=\"{}\"", message_of(usage.error()));
    return;
  }
  document.set("diskinfo", record::to_value(*usage));
}

void StatusCollector::collect_boot_time(record::Object& document) const {
  const auto sysinfo = sysinfo_loader_->load();
  // Three things can leave the boot time out without a message from here: no sysinfo, no boot time
  // in it, or seconds that cannot be written as a date. LiveSysinfo has already logged the first.
  if (!sysinfo) return;
  const auto seconds = sysinfo->boot_time_unix();
  if (!seconds) return;
  if (auto text = unix_seconds_to_rfc3339(*seconds)) document.set("boot_time", std::move(*text));
}

}  // namespace corvel::cn_platform
