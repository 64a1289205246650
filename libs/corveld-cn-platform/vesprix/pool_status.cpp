/*
 * Cuts a report into sections at its `pool:` lines and runs a small line-by-line state machine
 * over each. A recognised header word picks the field to fill and ends whatever came before it;
 * any other line is then a device row inside the `config:` table, or more text for the last header
 * that can run on. The scan text is gathered first and interpreted only once the section is
 * finished, because its progress may stand on a later line.
 */
#include "corveld-cn-platform/vesprix/pool_status.hpp"

#include <algorithm>
#include <array>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {

CORVEL_RECORD(PoolDevice, FIELD(depth), FIELD(name), FIELD(state), FIELD(read_errors),
              FIELD(write_errors), FIELD(cksum_errors), FIELD(note));
CORVEL_RECORD(PoolScan, FIELD(summary), FIELD(kind), FIELD(in_progress), FIELD(percent_done));
CORVEL_RECORD(PoolStatus, FIELD(name), FIELD(state), FIELD(status_line), FIELD(action_line),
              FIELD(scan), FIELD(devices), FIELD(errors));

namespace {

// `see` fills no field but has to be listed: recognising it ends the continuation of `status` or
// `action`, which would otherwise take in that line. A key shorter than 3 or longer than 6 bytes
// would also need new bounds in `header_of`.
constexpr std::array<std::string_view, 8> HEADER_KEYS = {"pool", "state", "status", "action",
                                                         "scan", "see",   "errors", "config"};

struct Header {
  std::string_view key;
  std::string_view value;
};

/// A header's key ends at a colon at byte 3 to 6 of the trimmed line.
std::optional<Header> header_of(std::string_view trimmed) {
  const size_t colon = trimmed.find(':');
  // Without a colon `find` gives npos, which is above 6, so this test turns those lines away too.
  if (colon < 3 || colon > 6) return std::nullopt;
  const std::string_view key = trimmed.substr(0, colon);
  if (std::ranges::find(HEADER_KEYS, key) == HEADER_KEYS.end()) return std::nullopt;
  return Header{key, trim_start(trimmed.substr(colon + 1))};
}

uint64_t count_of(const std::vector<std::string_view>& words, size_t index) {
  return index < words.size() ? read_unsigned(words[index]).value_or(0) : 0;
}

void continue_with(std::optional<std::string>& field, std::string_view text) {
  if (field) {
    *field += ' ';
    *field += text;
  } else {
    field = std::string(text);
  }
}

std::string scan_kind(std::string_view summary) {
  const auto words = split_whitespace(summary);
  const std::string first = words.empty() ? std::string() : ascii_lower(words[0]);
  if (first == "scrub") return "scrub";
  if (first == "resilver" || first == "resilvered") return "resilver";
  if (first == "trim") return "trim";
  if (first == "none") return "none";
  return "other";
}

std::optional<double> first_percentage(std::string_view summary) {
  for (const std::string_view word : split_whitespace(summary)) {
    // Only a word that ends in "%" counts: "45.30%" gives 45.3, while "45.30%," is passed over and
    // the search goes on.
    const auto number = strip_suffix(word, "%");
    if (!number) continue;
    if (auto value = parse_double(*number)) return *value;
  }
  return std::nullopt;
}

}  // namespace

PoolScan read_pool_scan(std::string summary) {
  PoolScan scan{.kind = scan_kind(summary),
                .in_progress = summary.find("in progress") != std::string::npos,
                .percent_done = first_percentage(summary)};
  // Moved last, since the three initialisers above still read `summary`.
  scan.summary = std::move(summary);
  return scan;
}

std::optional<PoolStatus> parse_one_pool(const std::vector<std::string_view>& lines) {
  std::optional<std::string> name;
  PoolStatus pool;
  std::optional<std::string> scan_text;
  // The text that unlabelled lines extend, either in `pool` or `scan_text`; null means such lines
  // are skipped.
  std::optional<std::string>* continuation = nullptr;
  bool in_table = false;
  bool saw_column_heading = false;
  std::optional<size_t> base_indent;

  for (const std::string_view line : lines) {
    const std::string_view trimmed = trim_start(line);
    if (const auto header = header_of(trimmed)) {
      const std::string value(header->value);
      continuation = nullptr;
      in_table = false;
      if (header->key == "pool") {
        name = value;
      } else if (header->key == "state") {
        pool.state = value;
      } else if (header->key == "status") {
        pool.status_line = value;
        continuation = &pool.status_line;
      } else if (header->key == "action") {
        pool.action_line = value;
        continuation = &pool.action_line;
      } else if (header->key == "scan") {
        scan_text = value;
        continuation = &scan_text;
      } else if (header->key == "errors") {
        pool.errors = value;
      } else if (header->key == "config") {
        in_table = true;
        saw_column_heading = false;
      }
      continue;
    }
    if (in_table) {
      if (trimmed.empty()) {
        // The blank line between `config:` and the column heading must not end the table, so a
        // blank line counts only after the heading and at least one row.
        if (saw_column_heading && !pool.devices.empty()) in_table = false;
      } else if (!saw_column_heading && trimmed.starts_with("NAME")) {
        saw_column_heading = true;
      } else {
        // Indentation is counted in bytes, a tab as one, and the first row sets the zero level.
        // With a base of 1, a row behind a tab and four spaces has indent 5 and depth (5 - 1) / 2
        // = 2. A row further left than the first gets depth 0.
        const size_t indent = line.size() - trimmed.size();
        if (!base_indent) base_indent = indent;
        const auto words = split_whitespace(trimmed);
        PoolDevice device{
            .depth = saturating_sub(indent, *base_indent) / 2,
            .name = std::string(words[0]),
            .state = words.size() > 1 ? std::string(words[1]) : std::string(),
            .read_errors = count_of(words, 2),
            .write_errors = count_of(words, 3),
            .cksum_errors = count_of(words, 4),
        };
        // For "c1t0d0 DEGRADED 0 0 3 too many errors" the counters are words 2 to 4, and the note
        // is "too many errors".
        if (words.size() > 5) {
          device.note = join(std::vector(words.begin() + 5, words.end()), " ");
        }
        pool.devices.push_back(std::move(device));
      }
      continue;
    }
    if (!trimmed.empty() && continuation) continue_with(*continuation, trimmed);
  }

  if (!name) return std::nullopt;
  pool.name = std::move(*name);
  if (scan_text) pool.scan = read_pool_scan(std::move(*scan_text));
  return pool;
}

std::vector<PoolStatus> parse_pool_status_all(std::string_view text) {
  std::vector<PoolStatus> pools;
  std::optional<std::vector<std::string_view>> section;
  const auto close_section = [&] {
    if (!section) return;
    if (auto pool = parse_one_pool(*section)) pools.push_back(std::move(*pool));
  };
  for (const std::string_view line : lines(text)) {
    // The `pool:` line goes into the section it opens, because `parse_one_pool` takes the name
    // from it. Lines before the first one are dropped.
    if (trim_start(line).starts_with("pool:")) {
      close_section();
      section.emplace();
    }
    if (section) section->push_back(line);
  }
  // No further `pool:` line follows to close the last section.
  close_section();
  return pools;
}

}  // namespace corvel::cn_platform
