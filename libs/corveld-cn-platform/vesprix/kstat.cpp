/*
 * Runs kstat and reads its tab-separated output into memory, ARC and CPU figures. `KstatTool`
 * starts the program and turns a failed run into a `KstatError`; the parsers work on text alone
 * and can be used without it. The memory parser is strict and fails on a missing or malformed
 * statistic, while the ARC and CPU parsers skip what they cannot use. `KstatLine` pieces are
 * views, so the text must outlive them.
 */
#include "corveld-cn-platform/vesprix/kstat.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/table.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/tool_failure.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {

CORVEL_RECORD(MemoryInfo, FIELD(availrmem_bytes), FIELD(arcsize_bytes), FIELD(total_bytes));
CORVEL_RECORD(ArcStats, FIELD(hits), FIELD(misses), FIELD(l2_hits), FIELD(l2_misses), FIELD(size),
              FIELD(c), FIELD(c_max), FIELD(mfu_size), FIELD(mru_size), FIELD(metadata_size),
              FIELD(l2_size));
CORVEL_RECORD(HostCpuTotals, FIELD(nsec_user), FIELD(nsec_kernel), FIELD(nsec_intr),
              FIELD(nsec_idle), FIELD(cpu_count));
CORVEL_RECORD(ZoneCpu, FIELD(zoneid), FIELD(zonename), FIELD(nsec_user), FIELD(nsec_sys),
              FIELD(nsec_waitrq));
CORVEL_RECORD(CpuSnapshot, FIELD(host), FIELD(zones));

namespace {

// Applied to page counts only; the page size is not taken from the kstat output.
constexpr uint64_t PAGE_BYTES = 4096;

/// Cuts the next line, without its "\n" or "\r\n", off the front of `rest`.
std::optional<std::string_view> next_line(std::string_view& rest) {
  // Nothing means the end of the text, whereas a blank line comes back as an empty view. A final
  // "\n" therefore adds no extra line.
  if (rest.empty()) return std::nullopt;
  const size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<KstatLine> kstat_line_of(std::string_view line) {
  // Module and instance are cut at the first two colons and the statistic at the last one, which
  // leaves any colons between them in the name: "sd:0:a:b:reads" gives module "sd", instance "0",
  // name "a:b" and statistic "reads".
  const auto parts = split_once(line, "\t");
  if (!parts) return std::nullopt;
  const auto module = split_once(parts->first, ":");
  if (!module) return std::nullopt;
  const auto instance = split_once(module->second, ":");
  if (!instance) return std::nullopt;
  const auto name = rsplit_once(instance->second, ":");
  if (!name) return std::nullopt;
  return KstatLine{module->first, instance->first, name->first, name->second, trim(parts->second)};
}

/// The counter of `ArcStats` that a statistic fills.
uint64_t* arc_counter(ArcStats& stats, std::string_view statistic) {
  // The pointers lead into the caller's `stats`, so the caller stores straight through the result.
  // An unknown statistic gives null and must be skipped.
  const std::array<std::pair<std::string_view, uint64_t*>, 11> counters = {{
      {"hits", &stats.hits},
      {"misses", &stats.misses},
      {"l2_hits", &stats.l2_hits},
      {"l2_misses", &stats.l2_misses},
      {"size", &stats.size},
      {"c", &stats.c},
      {"c_max", &stats.c_max},
      {"mfu_size", &stats.mfu_size},
      {"mru_size", &stats.mru_size},
      {"metadata_size", &stats.metadata_size},
      {"l2_size", &stats.l2_size},
  }};
  for (const auto& [name, counter] : counters) {
    if (name == statistic) return counter;
  }
  return nullptr;
}

std::vector<ZoneCpu> zone_cpu(std::string_view text) {
  // Gathers counters by zone id, since the lines of a zone need not be adjacent. The optionals
  // tell a counter that was never seen from one that is 0.
  std::unordered_map<uint32_t, parse_zone_cpu::Acc> zones;
  std::string_view rest = text;
  while (const auto line = next_line(rest)) {
    const auto parts = split_once(*line, "\t");
    if (!parts) continue;
    const auto pieces = split(parts->first, ":");
    // A name with too few parts yields empty pieces instead of an index past the end.
    const auto piece = [&](size_t i) { return i < pieces.size() ? pieces[i] : std::string_view(); };
    if (piece(0) != "zones") continue;
    const auto zoneid = parse_int<uint32_t>(piece(1));
    const auto value = read_unsigned(trim(parts->second));
    // Checked before the map is touched, so a line with a text value creates no entry.
    if (!zoneid || !value) continue;
    // Any numeric statistic of a zone creates its entry, even one not stored below; the
    // completeness check later drops entries that lack a counter.
    parse_zone_cpu::Acc& zone = zones[*zoneid];
    zone.zonename = std::string(piece(2));
    zone.zoneid = *zoneid;
    const std::string_view statistic = piece(3);
    if (statistic == "nsec_user") zone.nsec_user = value;
    if (statistic == "nsec_sys") zone.nsec_sys = value;
    if (statistic == "nsec_waitrq") zone.nsec_waitrq = value;
  }
  std::vector<ZoneCpu> complete;
  for (auto& [id, zone] : zones) {
    if (!zone.nsec_user || !zone.nsec_sys || !zone.nsec_waitrq) continue;
    complete.push_back({.zoneid = zone.zoneid,
                        .zonename = std::move(zone.zonename),
                        .nsec_user = *zone.nsec_user,
                        .nsec_sys = *zone.nsec_sys,
                        .nsec_waitrq = *zone.nsec_waitrq});
  }
  // The hash map has no useful order, so sorting is what makes the output run by zone id.
  std::ranges::sort(complete, {}, &ZoneCpu::zoneid);
  return complete;
}

std::optional<HostCpuTotals> host_cpu(std::string_view text) {
  // The position in this list is also the index into each CPU's counters, so the sums below rely
  // on this order.
  constexpr std::array<std::string_view, 4> STATISTICS = {"cpu_nsec_user", "cpu_nsec_kernel",
                                                          "cpu_nsec_intr", "cpu_nsec_idle"};
  // Keyed by the instance as text, a view into `text`. A repeated statistic of the same CPU
  // replaces the earlier value.
  std::map<std::string_view, std::array<std::optional<uint64_t>, 4>> cpus;
  for (const KstatLine& line : parse_kstat_lines(text)) {
    if (line.module != "cpu" || line.name != "sys") continue;
    const auto which = std::ranges::find(STATISTICS, line.statistic);
    if (which == STATISTICS.end()) continue;
    const auto value = read_unsigned(line.value);
    if (!value) continue;
    cpus[line.instance][which - STATISTICS.begin()] = value;
  }
  HostCpuTotals totals;
  for (const auto& [instance, counters] : cpus) {
    // A CPU lacking a counter is left out whole, so that the four sums cover the same CPUs. With
    // idle times of 100 and 200 on two complete CPUs and a third incomplete, `nsec_idle` is 300
    // and `cpu_count` 2.
    if (!std::ranges::all_of(counters, [](const auto& counter) { return counter.has_value(); })) {
      continue;
    }
    totals.nsec_user = saturating_add(totals.nsec_user, *counters[0]);
    totals.nsec_kernel = saturating_add(totals.nsec_kernel, *counters[1]);
    totals.nsec_intr = saturating_add(totals.nsec_intr, *counters[2]);
    totals.nsec_idle = saturating_add(totals.nsec_idle, *counters[3]);
    ++totals.cpu_count;
  }
  // No complete CPU gives nothing rather than totals of zero, which would look like a measurement.
  if (totals.cpu_count == 0) return std::nullopt;
  return totals;
}

}  // namespace

std::string KstatError::message() const {
  return std::visit(
      record::Overloaded{
          [](const Spawn& e) { return spawn_failure_text(e.program, e.source); },
          [](const Exit& e) { return exit_failure_text(e.program, e.exit_status, e.stderr_text); },
          [](const MissingStat& e) {
            return fmt::format("kstat output missing expected stat: {}", e.label);
          },
          [](const NotANumber& e) {
            return fmt::format("kstat value for {} is not a number: {}", e.label, e.value);
          },
      },
      kind);
}

Result<std::string> KstatTool::read(const std::vector<std::string>& names) const {
  std::vector<std::string> argv{bin_.native(), "-p"};
  argv.insert(argv.end(), names.begin(), names.end());
  auto ran = run_tool({.argv = std::move(argv), .inherit_stdin = true, .timeout = 60s});
  // Whatever error `run_tool` returns is stored as `Spawn` with its cause; a run that ended
  // unsuccessfully becomes `Exit` with its error output.
  if (!ran) return Error::of(KstatError{KstatError::Spawn{bin_, std::move(ran.error())}});
  if (!ran->status.success()) {
    return Error::of(KstatError{KstatError::Exit{bin_, ran->status, from_utf8_lossy(ran->err)}});
  }
  return from_utf8_lossy(ran->out);
}

Result<MemoryInfo> KstatTool::memory() const {
  // One run fetches all three statistics. The names must stay in step with those
  // `parse_kstat_memory` looks up, as it fails when one is absent.
  const auto out = TRY(read(
      {"unix:0:system_pages:availrmem", "unix:0:system_pages:pagestotal", "zfs:0:arcstats:size"}));
  return parse_kstat_memory(out);
}

const KstatError* kstat_error_in(const Error& error) {
  return error.find<KstatError>();
}

void KstatLines::Iterator::advance() {
  // Also called by the constructor, so a new iterator already stands on the first usable line or
  // is done. Lines that do not parse are passed over here and never reach the loop.
  while (const auto line = next_line(rest_)) {
    if (auto parsed = kstat_line_of(*line)) {
      line_ = *parsed;
      return;
    }
  }
  done_ = true;
}

Result<uint64_t> parse_stat(std::string_view text, std::string_view statistic,
                            std::string_view label) {
  std::string_view rest = text;
  while (const auto line = next_line(rest)) {
    const size_t tab = line->find('\t');
    // Without a tab, `substr` takes the whole line as the name, so a bare name still matches and
    // is caught by the next check.
    if (line->substr(0, tab) != statistic) continue;
    if (tab == std::string_view::npos) break;
    const std::string_view value = trim(line->substr(tab + 1));
    if (auto number = read_unsigned(value)) return *number;
    // The first matching line settles the result: a value such as "12x" fails here even if a later
    // line holds a good one.
    return Error::of(KstatError{KstatError::NotANumber{std::string(label), std::string(value)}});
  }
  return Error::of(KstatError{KstatError::MissingStat{std::string(label)}});
}

Result<MemoryInfo> parse_kstat_memory(std::string_view text) {
  const uint64_t availrmem = TRY(parse_stat(text, "unix:0:system_pages:availrmem", "availrmem"));
  const uint64_t pagestotal = TRY(parse_stat(text, "unix:0:system_pages:pagestotal", "pagestotal"));
  const uint64_t arcsize = TRY(parse_stat(text, "zfs:0:arcstats:size", "arcstats:size"));
  // Page counts become bytes, so 262144 pages give 1073741824; the ARC size is already in bytes.
  return MemoryInfo{
      .availrmem_bytes = saturating_mul(availrmem, PAGE_BYTES),
      .arcsize_bytes = arcsize,
      .total_bytes = saturating_mul(pagestotal, PAGE_BYTES),
  };
}

ArcStats parse_arcstats(std::string_view text) {
  ArcStats stats;
  for (const KstatLine& line : parse_kstat_lines(text)) {
    if (line.module != "zfs" || line.name != "arcstats") continue;
    // Values that are not unsigned numbers leave their counter alone. If several instances report
    // the same statistic, the last line wins.
    const auto value = read_unsigned(line.value);
    if (!value) continue;
    if (uint64_t* counter = arc_counter(stats, line.statistic)) *counter = *value;
  }
  return stats;
}

CpuSnapshot parse_cpu_snapshot(std::string_view text) {
  // Each reader makes its own pass over the same text, and missing CPU lines do not keep the zones
  // from being read.
  return {.host = host_cpu(text), .zones = zone_cpu(text)};
}

}  // namespace corvel::cn_platform
