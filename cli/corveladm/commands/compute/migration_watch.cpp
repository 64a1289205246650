/*
 * Polls a migration until it ends, printing its progress on the way. Each round reads the record
 * and then the events after the last one printed, so the final round still prints what led to the
 * end. The last record is returned, and a separate step turns it into success or failure.
 */
#include "corveladm/commands/compute/migration_watch.hpp"

#include "corvel-admin-client/compute.hpp"
#include "corvel-cli-core/print.hpp"

namespace corveladm::commands {
namespace {

using admin::MigrationState;

std::string fmt_bytes(uint64_t bytes) {
  const auto count = static_cast<double>(bytes);
  // Tested from the largest unit down, so the first match wins: 1536 prints as `1.5 KiB`, 1023 as
  // `1023 B`.
  if (bytes >= 1 << 30) return fmt::format("{:.1f} GiB", count / (1 << 30));
  if (bytes >= 1 << 20) return fmt::format("{:.1f} MiB", count / (1 << 20));
  if (bytes >= 1 << 10) return fmt::format("{:.1f} KiB", count / (1 << 10));
  return fmt::format("{} B", bytes);
}

std::string eta_text(uint64_t seconds) {
  // The smaller unit is padded to two digits: 3725 seconds give `1h02m`, 125 give `2m05s`.
  if (seconds >= 3600) return fmt::format("{}h{:02}m", seconds / 3600, seconds % 3600 / 60);
  if (seconds >= 60) return fmt::format("{}m{:02}s", seconds / 60, seconds % 60);
  return fmt::format("{}s", seconds);
}

std::string render_progress_event(const admin::MigrationProgressEvent& event) {
  auto line = fmt::format("{}  {:<16}", event.timestamp.format("%H:%M:%S"), event.type);
  if (event.phase) line += fmt::format("  phase={}", *event.phase);
  if (event.state) line += fmt::format("  state={}", *event.state);
  if (event.transferred_bytes) {
    line += "  " + fmt_bytes(*event.transferred_bytes);
    // The total appears only behind a transferred count; alone it would read as the amount already
    // moved.
    if (event.total_bytes) line += " / " + fmt_bytes(*event.total_bytes);
  }
  if (event.percentage) line += fmt::format(" ({:.1f}%)", *event.percentage);
  // Whole seconds, rounded down: 59999 ms shows as `59s`.
  if (event.eta_ms) line += "  eta " + eta_text(*event.eta_ms / 1000);
  if (event.message) line += "  " + *event.message;
  if (event.error) line += "  error: " + *event.error;
  return line;
}

}  // namespace

Result<admin::MigrationRecord> read_migration(const Client& client, Uuid id) {
  return client.migration_view().migration_id(id).send().context("get migration");
}

bool is_terminal(const admin::MigrationRecord& migration) {
  return migration.state == MigrationState::Successful ||
         migration.state == MigrationState::Failed || migration.state == MigrationState::Aborted ||
         migration.state == MigrationState::Rollback;
}

Result<admin::MigrationRecord> watch_until_terminal(const Client& client, Uuid id, Clock& clock,
                                                    std::function<Result<>()> pause) {
  // Empty is not the same as 0: an event numbered 0 is still printed once, although the first
  // request also sends 0.
  std::optional<uint64_t> cursor;  // the last event printed
  std::optional<admin::MigrationRecord> migration;
  const PollOptions every{.interval = MIGRATION_POLL_INTERVAL, .pause = std::move(pause)};
  TRY(poll_until(clock, every, [&]() -> Result<bool> {
    // The record comes first, so that the events that led to its end are not missed.
    migration = TRY(read_migration(client, id));

    auto request = client.migration_progress_list().migration_id(id).after_seq(cursor.value_or(0));
    for (const auto& event : TRY(request.send().context("page migration progress"))) {
      // A server may repeat an event, or go back; neither is news.
      if (cursor && event.seq <= *cursor) continue;
      cursor = event.seq;
      println("{}", render_progress_event(event));
    }
    return is_terminal(*migration);
  }));
  // Filled by now, since the loop can end well only after a round that read the record.
  return std::move(*migration);
}

Result<> migration_exit(const admin::MigrationRecord& migration) {
  if (migration.state == MigrationState::Successful) return {};
  return fail("migration {} ended {}{}", migration.id, migration.state,
              migration.error ? ": " + *migration.error : "");
}

}  // namespace corveladm::commands
