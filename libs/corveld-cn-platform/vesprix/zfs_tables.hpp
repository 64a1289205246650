// Readers of what `zfs` and `zpool` print in scripted mode (-H: no heading, one tab between
// fields) with exact numbers (-p). Only `parse_property_list` fails; the others pass over what
// they cannot use.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"

namespace corvel::cn_platform {

/// One line of a listing: the caller's column names to the fields, untrimmed, as JSON strings.
using ZfsRow = record::Object;

/// One line of `zpool iostat -Hp -v POOL`, numbers as printed: bytes, operations and bytes a
/// second. A figure printed "-" (or anything that is not a number) is absent.
struct PoolIostatRow {
  uint64_t depth = 0;  ///< leading white space of the name, two bytes a level
  std::string name;
  std::optional<uint64_t> alloc_bytes;
  std::optional<uint64_t> free_bytes;
  std::optional<uint64_t> read_ops;
  std::optional<uint64_t> write_ops;
  std::optional<uint64_t> read_bw;
  std::optional<uint64_t> write_bw;
  CORVEL_DESCRIBED;
};

/// Fields 4 to 9 of the pool's line of `zpool iostat -Hp -l POOL`, as printed.
using PoolLatency = std::array<std::optional<uint64_t>, 6>;

/// Dataset name to its properties, each value a JSON string; both levels sorted by name.
using PropertyMap = std::map<std::string, record::Object, std::less<>>;

struct SnapshotEntry {
  std::string name;
  uint64_t used_bytes = 0;
  CORVEL_DESCRIBED;
};

struct SnapshotSummary {
  uint64_t count = 0;                  ///< every snapshot, before the limit
  uint64_t total_used_bytes = 0;       ///< stops at the largest 64-bit number
  std::vector<SnapshotEntry> largest;  ///< largest first; equal sizes keep listing order
  CORVEL_DESCRIBED;
};

/// One or more ASCII digits after an optional "+", within 64 bits. "-", "1.5", "2K" and "" do not
/// read.
std::optional<uint64_t> read_unsigned(std::string_view text);

/// A row per line that is not empty; missing fields give "", extra fields are dropped.
std::vector<ZfsRow> parse_rows(std::string_view text, const std::vector<std::string>& columns);

std::vector<PoolIostatRow> parse_iostat(std::string_view text);

/// The first line of at least seven fields, or nothing when none has that many.
std::optional<PoolLatency> parse_pool_iostat_latency(std::string_view text);

/// `zfs get -Hp -o name,property,value`. A line without its second or third column fails the
/// whole reading with a `ZfsError::Parse` that quotes it.
Result<PropertyMap> parse_property_list(std::string_view text);

/// Rows of `zfs list -t snapshot`: their count and total "used", and the `limit` largest.
SnapshotSummary summarize_snapshots(const std::vector<ZfsRow>& rows, uint64_t limit);

}  // namespace corvel::cn_platform
