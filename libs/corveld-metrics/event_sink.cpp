/*
 * Queues event rows under a mutex and answers readers from a snapshot, so a slow selection delays
 * `record` only for the time of the copy.
 */
#include "corveld-metrics/event_sink.hpp"

#include <iterator>

namespace corvel::metrics {

void RecordingEventSink::record(SandboxEvent event) const {
  std::lock_guard lock(mutex_);
  if (rows_.size() == CAPACITY) rows_.pop_front();
  rows_.push_back(std::move(event));
}

Result<std::vector<SandboxEvent>> RecordingEventSink::read_events(const EventQuery& query) const {
  return select(snapshot(), query);
}

EventStats RecordingEventSink::read_stats(const EventStatsQuery& query) const {
  return project_stats(snapshot(), query);
}

size_t RecordingEventSink::len() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

// Takes the lock through `len`, so it must not be called while `mutex_` is held.
bool RecordingEventSink::is_empty() const {
  return len() == 0;
}

std::vector<SandboxEvent> RecordingEventSink::snapshot() const {
  std::lock_guard lock(mutex_);
  return {rows_.begin(), rows_.end()};
}

std::vector<SandboxEvent> RecordingEventSink::drain() const {
  // The swap empties the queue in constant time; the rows are then moved into the vector without
  // the lock, and rows recorded meanwhile land in the emptied queue.
  std::deque<SandboxEvent> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(rows_);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

}  // namespace corvel::metrics
