// Where producers hand sandbox event rows, and where readers ask for them. `RecordingEventSink`
// keeps the 4,096 most recent rows in memory, in arrival order, and answers reads from a copy.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "corvel-base/result.hpp"
#include "corveld-metrics/event_read.hpp"
#include "corveld-metrics/sandbox_event.hpp"

namespace corvel::metrics {

class SandboxEventSink {
 public:
  virtual ~SandboxEventSink() = default;
  virtual void record(SandboxEvent event) const = 0;
};

class SandboxEventReader {
 public:
  virtual ~SandboxEventReader() = default;
  /// A failure carries a `MetricsStoreError`.
  virtual Result<std::vector<SandboxEvent>> read_events(const EventQuery& query) const = 0;
  virtual EventStats read_stats(const EventStatsQuery& query) const = 0;
};

/// The lock is held only to count, copy, move, drop or append rows; selection and statistics run
/// on a copy outside it. Nothing unwinds while it is held.
class RecordingEventSink final : public SandboxEventSink, public SandboxEventReader {
 public:
  static constexpr size_t CAPACITY = 4096;

  /// Drops the oldest row when full.
  void record(SandboxEvent event) const override;
  /// Never fails.
  Result<std::vector<SandboxEvent>> read_events(const EventQuery& query) const override;
  EventStats read_stats(const EventStatsQuery& query) const override;

  size_t len() const;
  bool is_empty() const;
  /// Every row, oldest first; the sink is unchanged.
  std::vector<SandboxEvent> snapshot() const;
  /// Every row, oldest first; the sink is left empty.
  std::vector<SandboxEvent> drain() const;

 private:
  mutable std::mutex mutex_;
  mutable std::deque<SandboxEvent> rows_;
};

}  // namespace corvel::metrics
