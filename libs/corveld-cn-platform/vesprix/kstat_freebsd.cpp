/*
 * Reads `sysctl -n` output into the same `MemoryInfo` that the kstat parser fills, and load
 * averages into three doubles. Both parsers give a complete result or none.
 */
#include "corveld-cn-platform/vesprix/kstat_freebsd.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {

Result<MemoryInfo> parse_memory(std::string_view text) {
  // The values come without names, so position alone identifies them; this order must match the
  // arguments of the command and the binding below.
  constexpr std::array<std::string_view, 5> NAMES = {"hw.pagesize", "vm.stats.vm.v_free_count",
                                                     "vm.stats.vm.v_inactive_count", "hw.physmem",
                                                     "kstat.zfs.misc.arcstats.size"};
  const auto text_lines = lines(text);
  std::array<uint64_t, NAMES.size()> values{};
  for (size_t i = 0; i < NAMES.size(); ++i) {
    if (i >= text_lines.size())
      return Error::of(KstatError{KstatError::MissingStat{std::string(NAMES[i])}});
    const std::string_view line = trim(text_lines[i]);
    const auto value = read_unsigned(line);
    if (!value)
      return Error::of(
          KstatError{KstatError::NotANumber{std::string(NAMES[i]), std::string(line)}});
    values[i] = *value;
  }
  const auto [page_size, free_pages, inactive_pages, physmem, arcsize] = values;
  // Free and inactive pages together count as available: 1000 and 500 pages of 4096 bytes give
  // 6144000.
  return MemoryInfo{
      .availrmem_bytes = saturating_mul(saturating_add(free_pages, inactive_pages), page_size),
      .arcsize_bytes = arcsize,
      .total_bytes = physmem,
  };
}

std::optional<std::array<double, 3>> parse_loadavg(std::string_view text) {
  // Outer whitespace goes first, so that the braces are at the ends when they are trimmed. Pieces
  // after the third are ignored.
  const auto pieces = split_whitespace(trim_end(trim_start(trim(text), '{'), '}'));
  if (pieces.size() < 3) return std::nullopt;
  std::array<double, 3> averages{};
  for (size_t i = 0; i < averages.size(); ++i) {
    auto value = parse_double(pieces[i]);
    if (!value) return std::nullopt;
    averages[i] = *value;
  }
  return averages;
}

}  // namespace corvel::cn_platform
