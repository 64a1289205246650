/*
 * Splits the tab-separated output of the tools into rows, figures and property maps, and totals
 * snapshot rows. The text readers go line by line and divide each line at its tabs. `parse_rows`
 * keeps fields as strings, while the iostat readers turn them into numbers through `figure` and
 * `read_unsigned`. `summarize_snapshots` takes rows already parsed and reads their "used" text as
 * a number itself.
 */
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"
#include "corveld-cn-platform/vesprix/zfs_error.hpp"

namespace corvel::cn_platform {
namespace {

// A short line and an unreadable field give the same empty result, so callers need no length
// check. Trimming comes first because `read_unsigned` accepts no surrounding space.
std::optional<uint64_t> figure(const std::vector<std::string_view>& fields, size_t index) {
  if (index >= fields.size()) return std::nullopt;
  return read_unsigned(trim(fields[index]));
}

}  // namespace

CORVEL_RECORD(PoolIostatRow, FIELD(depth), FIELD(name), FIELD(alloc_bytes), FIELD(free_bytes),
              FIELD(read_ops), FIELD(write_ops), FIELD(read_bw), FIELD(write_bw));
CORVEL_RECORD(SnapshotEntry, FIELD(name), FIELD(used_bytes));
CORVEL_RECORD(SnapshotSummary, FIELD(count), FIELD(total_used_bytes), FIELD(largest));

std::optional<uint64_t> read_unsigned(std::string_view text) {
  auto number = parse_int<uint64_t>(text);
  if (!number) return std::nullopt;
  return *number;
}

std::vector<ZfsRow> parse_rows(std::string_view text, const std::vector<std::string>& columns) {
  std::vector<ZfsRow> rows;
  for (const std::string_view line : lines(text)) {
    // The line is not trimmed for this test, so one made only of tabs still yields a row of empty
    // strings.
    if (line.empty()) continue;
    const auto fields = split(line, "\t");
    ZfsRow row;
    for (size_t i = 0; i < columns.size(); ++i) {
      // The columns drive the loop, not the fields, so every row has the same keys however short
      // its line is.
      row.set(columns[i], i < fields.size() ? fields[i] : std::string_view());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<PoolIostatRow> parse_iostat(std::string_view text) {
  std::vector<PoolIostatRow> rows;
  for (const std::string_view line : lines(text)) {
    if (trim(line).empty()) continue;
    const auto fields = split(line, "\t");
    const std::string_view name = trim(fields[0]);
    if (name.empty()) continue;
    // The indent is measured on the untrimmed field: four leading spaces give depth 4 / 2 = 2, and
    // three round down to 1.
    rows.push_back({
        .depth = (fields[0].size() - trim_start(fields[0]).size()) / 2,
        .name = std::string(name),
        .alloc_bytes = figure(fields, 1),
        .free_bytes = figure(fields, 2),
        .read_ops = figure(fields, 3),
        .write_ops = figure(fields, 4),
        .read_bw = figure(fields, 5),
        .write_bw = figure(fields, 6),
    });
  }
  return rows;
}

std::optional<PoolLatency> parse_pool_iostat_latency(std::string_view text) {
  for (const std::string_view line : lines(text)) {
    if (trim(line).empty()) continue;
    const auto fields = split(line, "\t");
    if (fields.size() < 7) continue;
    PoolLatency latency;
    // The indexes run from 3 to 8, while the test above asks for seven fields only. A line of
    // exactly seven can fill the first four entries and leaves the last two absent.
    for (size_t i = 0; i < latency.size(); ++i) latency[i] = figure(fields, 3 + i);
    return latency;
  }
  return std::nullopt;
}

Result<PropertyMap> parse_property_list(std::string_view text) {
  PropertyMap properties;
  for (const std::string_view line : lines(text)) {
    if (line.empty()) continue;
    // Only the first two tabs divide the line; a value that itself holds a tab stays whole.
    const auto dataset = split_once(line, "\t");
    if (!dataset) {
      return zfs_failure(ZfsError::Parse{fmt::format("missing property column: {}", line)});
    }
    const auto property = split_once(dataset->second, "\t");
    if (!property) {
      return zfs_failure(ZfsError::Parse{fmt::format("missing value column: {}", line)});
    }
    // The properties of one dataset come on separate lines, so its object is made at the first and
    // found again for the rest.
    auto entry = properties.find(dataset->first);
    if (entry == properties.end())
      entry = properties.emplace(dataset->first, record::Object()).first;
    entry->second.set(property->first, property->second);
  }
  return properties;
}

SnapshotSummary summarize_snapshots(const std::vector<ZfsRow>& rows, uint64_t limit) {
  SnapshotSummary summary;
  std::vector<SnapshotEntry> entries;
  for (const ZfsRow& row : rows) {
    const auto name = row["name"].as_string();
    if (!name) continue;
    const auto used_text = row["used"].as_string();
    // A size that cannot be read counts as 0, yet the snapshot is still listed and counted; only a
    // row without a name is left out.
    const uint64_t used = used_text ? read_unsigned(*used_text).value_or(0) : 0;
    summary.total_used_bytes = saturating_add(summary.total_used_bytes, used);
    entries.push_back({.name = std::string(*name), .used_bytes = used});
  }
  // Set before the cut below. Sizes 5, 9 and 5 with a limit of 2 give a count of 3, a total of 19,
  // and the 9 followed by the first 5.
  summary.count = entries.size();
  std::ranges::stable_sort(entries, std::ranges::greater(), &SnapshotEntry::used_bytes);
  if (entries.size() > limit) entries.resize(limit);
  summary.largest = std::move(entries);
  return summary;
}

}  // namespace corvel::cn_platform
