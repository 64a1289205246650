/*
 * Orders, filters and pages sandbox events, and folds them into statistics. Paging rests on
 * `EventPosition`: `position_of` derives it from a row, `select` sorts by it, and its text key
 * brings a reader back to the same place. The statistics path is separate: `project_stats` feeds
 * rows through `fold_event` and uses no positions.
 */
#include "corveld-metrics/event_read.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"

namespace corvel::metrics {
namespace {

// Indexed by the value of `RowKind` and searched for the way back, so the entries must stand in
// the order of the enumerators. The words are part of cursor keys, so changing one breaks the keys
// already handed out.
constexpr std::array<std::string_view, 16> WORDS = {
    "created", "deleted",     "egress_denied", "exec_exited", "exec_started", "failed",
    "forked",  "paused",      "phase",         "ready",       "reaping",      "restored",
    "resumed", "snapshotted", "stopped",       "stopping",
};

// Indexed by the value of `LifecycleEvent` and must follow its order. `ExecExited` and
// `EgressDenied` are absent because they come from row types of their own.
constexpr std::array<RowKind, 14> LIFECYCLE_KINDS = {
    RowKind::Created,  RowKind::Ready,       RowKind::Stopping, RowKind::Stopped,
    RowKind::Reaping,  RowKind::Failed,      RowKind::Deleted,  RowKind::Phase,
    RowKind::Paused,   RowKind::Resumed,     RowKind::Forked,   RowKind::Snapshotted,
    RowKind::Restored, RowKind::ExecStarted,
};

// An unset `sandbox_id` admits the whole project. Full instants are compared here, whereas
// `EventQuery::matches` works in milliseconds.
bool in_scope(const EventStatsQuery& query, const Uuid& tenant, const Uuid& project,
              const Uuid& sandbox, Time at) {
  return tenant == query.tenant_id && project == query.project_id &&
         (!query.sandbox_id || *query.sandbox_id == sandbox) && query.since <= at &&
         at < query.until;
}

// `sorted` must be ascending and not empty, or `size() - 1` would wrap. Of 4 values, 0.5 picks
// index 2, the third, and 0.95 picks floor(3.8) = 3; nothing is interpolated.
uint64_t percentile(const std::vector<uint64_t>& sorted, double fraction) {
  const auto index = static_cast<size_t>(std::floor(static_cast<double>(sorted.size()) * fraction));
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

std::string_view word_of(RowKind kind) {
  return WORDS[static_cast<size_t>(kind)];
}

std::optional<RowKind> parse_row_kind(std::string_view text) {
  auto found = std::ranges::find(WORDS, text);
  if (found == WORDS.end()) return std::nullopt;
  return static_cast<RowKind>(found - WORDS.begin());
}

RowKind lifecycle_kind(LifecycleEvent event) {
  return LIFECYCLE_KINDS[static_cast<size_t>(event)];
}

Time EventPosition::at() const {
  return time_of_millis(at_millis).value_or(Time());
}

std::string EventPosition::to_key() const {
  return fmt::format("{}/{}/{}/{}", at_millis, word_of(kind), first_id, second_id);
}

std::optional<EventPosition> EventPosition::from_key(std::string_view key) {
  std::array<std::string_view, 4> pieces;
  // Three cuts make four pieces. What remains goes whole to the last, so surplus text reaches the
  // UUID parser instead of being ignored.
  for (size_t i = 0; i < 3; ++i) {
    auto halves = split_once(key, "/");
    if (!halves) return std::nullopt;
    pieces[i] = halves->first;
    key = halves->second;
  }
  pieces[3] = key;

  auto millis = parse_int<int64_t>(pieces[0]);
  auto kind = parse_row_kind(pieces[1]);
  auto first = Uuid::parse(pieces[2]);
  auto second = Uuid::parse(pieces[3]);
  if (!millis || !kind || !first || !second) return std::nullopt;
  return EventPosition{*millis, *kind, *first, *second};
}

std::optional<EventPosition> position_of(const SandboxEvent& event) {
  return event.match(
      [](const SandboxLifecycleRow& row) -> std::optional<EventPosition> {
        return EventPosition{row.at.unix_millis(), lifecycle_kind(row.event), row.first_id,
                             row.second_id};
      },
      [](const SandboxExecRow& row) -> std::optional<EventPosition> {
        return EventPosition{row.at.unix_millis(), RowKind::ExecExited, row.first_id,
                             row.second_id};
      },
      [](const SandboxEgressDeniedRow& row) -> std::optional<EventPosition> {
        // The first identifier is left at its default, so egress rows of one millisecond are
        // ordered by `second_id` alone.
        return EventPosition{row.at.unix_millis(), RowKind::EgressDenied, Uuid{}, row.second_id};
      },
      [](const auto&) -> std::optional<EventPosition> { return std::nullopt; });
}

bool follows(ReadOrder order, const EventPosition& a, const EventPosition& b) {
  return order == ReadOrder::Ascending ? a > b : a < b;
}

bool EventQuery::matches(const SandboxEvent& event) const {
  auto position = position_of(event);
  if (!position) return false;
  if (position->at_millis < since.unix_millis() || position->at_millis >= until.unix_millis()) {
    return false;
  }
  const bool wanted = event.match(
      [&](const SandboxLifecycleRow& row) {
        // An empty `lifecycle_events` selects no lifecycle rows. The start of an exec is such a
        // row, so `include_exec` governs only the exits.
        return row.tenant_id == tenant_id && row.sandbox_id == sandbox_id &&
               std::ranges::find(lifecycle_events, row.event) != lifecycle_events.end();
      },
      [&](const SandboxExecRow& row) {
        return row.tenant_id == tenant_id && row.sandbox_id == sandbox_id && include_exec;
      },
      [&](const SandboxEgressDeniedRow& row) {
        return row.tenant_id == tenant_id && row.sandbox_id == sandbox_id && include_egress;
      },
      [](const auto&) { return false; });
  // The cursor is judged in the reading direction: descending, the next page holds smaller
  // positions. The row at the cursor itself is left out.
  return wanted && (!after || follows(order, *position, *after));
}

std::vector<SandboxEvent> select(std::vector<SandboxEvent> events, const EventQuery& query) {
  std::vector<std::pair<EventPosition, SandboxEvent*>> kept;
  for (auto& event : events) {
    // `matches` accepts only rows that have a position, so the dereference holds. The pointers
    // stay valid because `events` is not resized.
    if (query.matches(event)) kept.emplace_back(*position_of(event), &event);
  }
  std::ranges::stable_sort(kept, {}, &std::pair<EventPosition, SandboxEvent*>::first);
  if (query.order == ReadOrder::Descending) std::ranges::reverse(kept);
  // Cutting after the sort keeps the first rows in read order; a limit of 0 returns none.
  if (kept.size() > query.limit) kept.resize(static_cast<size_t>(query.limit));

  std::vector<SandboxEvent> selected;
  selected.reserve(kept.size());
  for (auto& [position, event] : kept) selected.push_back(std::move(*event));
  return selected;
}

void fold_event(SandboxEvent event, const EventStatsQuery& query,
                std::vector<uint64_t>& ready_times, EventStats& stats) {
  event.match(
      [&](const SandboxLifecycleRow& row) {
        if (!in_scope(query, row.tenant_id, row.project_id, row.sandbox_id, row.at)) return;
        if (row.event == LifecycleEvent::Forked)
          stats.forks = saturating_add<uint64_t>(stats.forks, 1);
        // A ready time of 0 is left out, so it does not pull the percentiles down.
        if (row.event == LifecycleEvent::Ready && row.ready_millis != 0) {
          ready_times.push_back(row.ready_millis);
        }
      },
      [&](const SandboxEgressDeniedRow& row) {
        if (!in_scope(query, row.tenant_id, row.project_id, row.sandbox_id, row.at)) return;
        stats.egress_denials = saturating_add<uint64_t>(stats.egress_denials, row.count);
      },
      [](const auto&) {});
}

EventStats project_stats(std::vector<SandboxEvent> events, const EventStatsQuery& query) {
  EventStats stats;
  std::vector<uint64_t> ready_times;
  for (auto& event : events) fold_event(std::move(event), query, ready_times, stats);
  std::ranges::sort(ready_times);
  // Without ready times the percentiles stay unset, and `percentile` is not called on an empty
  // list.
  if (!ready_times.empty()) {
    stats.ready_percentiles = {percentile(ready_times, 0.5), percentile(ready_times, 0.95)};
  }
  return stats;
}

}  // namespace corvel::metrics
