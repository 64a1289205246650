// Reading sandbox event rows: the events of one sandbox in a window, filtered by kind, ordered,
// limited and paged by a cursor, and a few statistics over a project. Pure functions over values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-metrics/sandbox_event.hpp"

namespace corvel::metrics {

/// The kind of a row in the read order. The values stand in the byte order of their words, which
/// is the order of kinds; it is not the order of `LifecycleEvent`.
enum class RowKind : uint8_t {
  Created,
  Deleted,
  EgressDenied,
  ExecExited,
  ExecStarted,
  Failed,
  Forked,
  Paused,
  Phase,
  Ready,
  Reaping,
  Restored,
  Resumed,
  Snapshotted,
  Stopped,
  Stopping,
};

std::string_view word_of(RowKind kind);
/// The kind whose word is exactly `text`.
std::optional<RowKind> parse_row_kind(std::string_view text);
RowKind lifecycle_kind(LifecycleEvent event);

/// The place of a row in the read order: by time, kind, then the two identifiers.
struct EventPosition {
  int64_t at_millis = 0;
  RowKind kind{};
  Uuid first_id;
  Uuid second_id;

  /// The epoch where the instant cannot be represented.
  Time at() const;
  /// "{at_millis}/{kind}/{first_id}/{second_id}": the page cursor.
  std::string to_key() const;
  static std::optional<EventPosition> from_key(std::string_view key);

  auto operator<=>(const EventPosition&) const = default;
};

/// Wedge and usage rows have no position and are never read back.
std::optional<EventPosition> position_of(const SandboxEvent& event);

enum class ReadOrder { Ascending, Descending };

/// Whether `a` comes strictly after `b` when reading in `order`.
bool follows(ReadOrder order, const EventPosition& a, const EventPosition& b);

struct EventQuery {
  Uuid tenant_id;
  Uuid sandbox_id;
  Time since;  ///< Inclusive, to the millisecond.
  Time until;  ///< Exclusive, to the millisecond.
  std::vector<LifecycleEvent> lifecycle_events;
  bool include_exec = false;
  bool include_egress = false;
  std::optional<EventPosition> after;  ///< The cursor: only rows strictly after it.
  ReadOrder order = ReadOrder::Ascending;
  uint64_t limit = 0;

  bool matches(const SandboxEvent& event) const;
};

/// The matching rows in read order, at most `limit` of them.
std::vector<SandboxEvent> select(std::vector<SandboxEvent> events, const EventQuery& query);

struct EventStatsQuery {
  Uuid tenant_id;
  Uuid project_id;
  std::optional<Uuid> sandbox_id;
  Time since;  ///< Inclusive, to the nanosecond.
  Time until;  ///< Exclusive, to the nanosecond.
};

struct EventStats {
  std::optional<std::pair<uint64_t, uint64_t>> ready_percentiles;  ///< Median, then 95th.
  uint64_t forks = 0;
  uint64_t egress_denials = 0;
};

/// Adds one row to the statistics; ready times are gathered into `ready_times`.
void fold_event(SandboxEvent event, const EventStatsQuery& query,
                std::vector<uint64_t>& ready_times, EventStats& stats);

EventStats project_stats(std::vector<SandboxEvent> events, const EventStatsQuery& query);

}  // namespace corvel::metrics
