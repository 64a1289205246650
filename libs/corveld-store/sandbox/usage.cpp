/*
 * Builds the entries of the sandbox usage ledger and turns them back into time spent and resources
 * held. On the writing side, a row and its shape become an entry, and helpers choose its stamp,
 * the deadline that ended a run, and the event that brings a lagging ledger into line with its
 * row. On the reading side, entries are ordered by stamp and folded into periods, each lasting
 * until the next entry, and the periods are added up in 128-bit sums. Reads are paged by whole
 * sandboxes, so the history of one is not split between pages.
 */
#include "corveld-store/sandbox/usage.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/sandbox/transitions.hpp"

namespace corvel::store {

CORVEL_ENUM(
    SandboxUsageEvent, doc("What happened to a sandbox when an entry was written."),
    MEMBER(Created, "created").doc("The sandbox row was written, in `creating`."),
    MEMBER(StateChanged, "state_changed").doc("The sandbox moved to `state`."),
    MEMBER(StartCommand, "start_command")
        .doc("The guest operating system was handed the start command, so the tenant's code may "
             "run from here although the sandbox is still `creating`."),
    MEMBER(Deleted, "deleted").doc("The sandbox row was removed; `state` is the last one it held."),
    MEMBER(Backfilled, "backfilled")
        .doc("The sandbox had no open life in the ledger: it was made before the ledger began, or "
             "by a replica older than the ledger after it began. Its history starts here, in the "
             "state and shape it held when this was written. Stamped when the row says its state "
             "changed, but never before the ledger began, or now when the ledger has not "
             "recorded when it began; the time before it is not known."),
    MEMBER(Reconciled, "reconciled")
        .doc("The sandbox's row had moved to `state` with no entry, under a replica older than "
             "the ledger. Stamped when the row says its state changed, by that replica's clock, "
             "or just after the entry before it when that is later; found by a later write or "
             "the startup walk."),
    MEMBER(Vanished, "vanished")
        .doc("The sandbox row was removed with no entry, under a replica older than the ledger; "
             "`state` is the last one the ledger knew. The removal happened at some time after "
             "the entry before this one."),
    MEMBER(Unknown, "unknown").catch_all().doc("An event a newer version wrote."));

CORVEL_RECORD(
    SandboxUsageShape, doc("What a sandbox held when an entry was written."), FIELD(vcpus),
    FIELD(memory_bytes),
    FIELD(disk_bytes).doc("Every disk of the sandbox's instance, at its provisioned size."),
    FIELD(saved_image_bytes).doc("The memory image a pause saves."));

CORVEL_RECORD(
    SandboxUsageEntry, doc("One entry of the sandbox usage ledger."), FIELD(id), FIELD(sandbox_id),
    FIELD(tenant_id), FIELD(project_id), FIELD(instance_id), FIELD(event), FIELD(state),
    FIELD(stop_reason)
        .defaulted()
        .doc("Why the sandbox stopped, reaped or failed, as its row says."),
    FIELD(deadline_at)
        .defaulted()
        .doc("The deadline a stop on the time limit or the idle timeout enforced, so the run can "
             "end there rather than when the stop committed. Only the entry that ends a run "
             "carries one; see [`enforced_deadline`]. A run resumed after a failed pause can end "
             "on a deadline from before it began, so whatever ends runs here must take the later "
             "of the two; the tenant usage read does not."),
    FIELD(committed_at)
        .doc("corveld's clock in the transaction that wrote the entry, never before the "
             "sandbox's previous entry; see [`commit_stamp`]."),
    FIELD(shape).flatten());

SandboxUsageShape SandboxUsageShape::of(const Instance* instance, std::span<const Disk> disks) {
  // Without an instance the disks are ignored too, and the shape is empty.
  if (!instance) return {};
  uint64_t disk_bytes = 0;
  for (const auto& disk : disks)
    disk_bytes = disk.size_bytes > std::numeric_limits<uint64_t>::max() - disk_bytes
                     ? std::numeric_limits<uint64_t>::max()
                     : disk_bytes + disk.size_bytes;
  return {.vcpus = instance->cpu,
          .memory_bytes = instance->memory_bytes,
          .disk_bytes = disk_bytes,
          .saved_image_bytes = instance->memory_bytes};
}

SandboxUsageEntry SandboxUsageEntry::make(const Sandbox& row, const Sandbox* before,
                                          SandboxUsageEvent event, const SandboxUsageShape& shape,
                                          Time committed_at) {
  return {.id = Uuid::random(),
          .sandbox_id = row.id,
          .tenant_id = row.tenant_id,
          .project_id = row.project_id,
          .instance_id = row.instance_id,
          .event = event,
          .state = row.state,
          .stop_reason = row.reason,
          .deadline_at = before ? enforced_deadline(*before, row) : std::nullopt,
          .committed_at = committed_at,
          .shape = shape};
}

SandboxUsageEntry SandboxUsageEntry::vanished(const SandboxUsageEntry& previous,
                                              Time committed_at) {
  // The copy keeps the last known state, shape and stop reason. The deadline is cleared because it
  // belongs to the entry that ended the run, and this one only closes the life.
  auto entry = previous;
  entry.id = Uuid::random();
  entry.event = SandboxUsageEvent::Vanished;
  entry.deadline_at.reset();
  entry.committed_at = committed_at;
  return entry;
}

Time commit_stamp(Time wanted, const SandboxUsageEntry* previous) {
  if (!previous) return wanted;
  // The added microsecond keeps stamps strictly rising when the clock repeats or steps back: after
  // an entry at 10:00:00, a wanted 09:59:59 becomes 10:00:00.000001. With equal stamps the fold
  // would give the earlier entry no time.
  return std::max(wanted, previous->committed_at + 1us);
}

Time effective_at(const Sandbox& row, SandboxUsageEvent event, Time now,
                  std::optional<Time> ledger_began) {
  if (event == SandboxUsageEvent::Reconciled) return std::min(now, row.state_changed_at);
  if (event == SandboxUsageEvent::Backfilled && ledger_began)
    return std::min(now, std::max(*ledger_began, row.state_changed_at));
  return now;
}

namespace {

bool closes_life(SandboxUsageEvent event) {
  return event == SandboxUsageEvent::Deleted || event == SandboxUsageEvent::Vanished;
}

}  // namespace

// The closed-life test comes before the state comparison: a ledger ending in a delete at Ready
// needs a new beginning even if the row is Ready again. A row in an unknown state gets no entry.
std::optional<SandboxUsageEvent> reconciling_event(const Sandbox& row,
                                                   const SandboxUsageEntry* latest) {
  if (row.state == SandboxState::Unknown) return std::nullopt;
  if (!latest || closes_life(latest->event)) return SandboxUsageEvent::Backfilled;
  if (latest->state == row.state) return std::nullopt;
  return SandboxUsageEvent::Reconciled;
}

std::optional<Time> idle_deadline(const Sandbox& row) {
  if (!row.lifecycle.idle_timeout_secs) return std::nullopt;
  return deadline_after(row.last_activity_at, *row.lifecycle.idle_timeout_secs);
}

std::optional<Time> enforced_deadline(const Sandbox& before, const Sandbox& after) {
  if (before.state != SandboxState::Creating && before.state != SandboxState::Ready)
    return std::nullopt;
  // Reads the row from before the stop, since a move to Stopped may already have pushed the
  // deadline out for parking, and that later time is not the one that was enforced.
  if (after.reason == SandboxStopReason::Ttl) return before.lifecycle.deadline_at;
  if (after.reason == SandboxStopReason::Idle) return idle_deadline(before);
  return std::nullopt;
}

uint64_t SandboxUsagePeriod::millis() const {
  // A negative length would turn into a huge number in the unsigned cast, so a reversed period
  // counts as zero.
  if (end <= start) return 0;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

// Expects the entries of a single sandbox: the next entry by stamp ends a period whatever its
// sandbox_id, so mixed ledgers would cut each other short.
std::vector<SandboxUsagePeriod> sandbox_usage_periods(std::span<const SandboxUsageEntry> entries,
                                                      Time from, Time until) {
  std::vector<const SandboxUsageEntry*> ordered;
  ordered.reserve(entries.size());
  for (const auto& entry : entries) ordered.push_back(&entry);
  // The sort is stable, so entries with equal stamps keep the order they were passed in, and the
  // last of them is the one that holds from that time on.
  std::ranges::stable_sort(ordered, {}, [](const auto* entry) { return entry->committed_at; });

  std::vector<SandboxUsagePeriod> periods;
  for (size_t i = 0; i < ordered.size(); ++i) {
    const auto& entry = *ordered[i];
    // A closing entry opens no period, but it stays in the list because its stamp ends the period
    // before it.
    if (closes_life(entry.event)) continue;
    const auto start = std::max(entry.committed_at, from);
    // The last entry has no successor and counts as still open, so it runs to the end of the
    // window.
    const auto stop = i + 1 < ordered.size() ? ordered[i + 1]->committed_at : until;
    const auto end = std::min(stop, until);
    // Drops periods outside the window, those of no length, and everything when the window is
    // reversed.
    if (!(start < end)) continue;
    periods.push_back({.sandbox_id = entry.sandbox_id,
                       .project_id = entry.project_id,
                       .start = start,
                       .end = end,
                       .state = entry.state,
                       .after_start_command = entry.event == SandboxUsageEvent::StartCommand,
                       .shape = entry.shape});
  }
  return periods;
}

void SandboxUsageSums::add(const SandboxUsagePeriod& period) {
  // Widened before the products are taken: one day is 86,400,000 ms, and times 1 TiB that already
  // exceeds 64 bits. Each period is cut to whole milliseconds first, so two of 1.5 ms add 2 and
  // not 3.
  const uint128 ms = period.millis();
  millis += ms;
  vcpu_millis += ms * period.shape.vcpus;
  memory_byte_millis += ms * period.shape.memory_bytes;
  disk_byte_millis += ms * period.shape.disk_bytes;
  saved_image_byte_millis += ms * period.shape.saved_image_bytes;
}

ReadPage::TakeOutcome ReadPage::take(
    std::string key, const Uuid& sandbox_id,
    std::optional<std::vector<SandboxUsageEntry>> sandbox_entries) {
  // The comparison keeps the unsigned subtraction from wrapping when the page is already at or
  // over the limit.
  const size_t budget =
      entries.size() >= SANDBOX_USAGE_READ_LIMIT ? 0 : SANDBOX_USAGE_READ_LIMIT - entries.size();
  // Nothing has been written yet, so a refusal leaves the page and its cursor unchanged. Full
  // means the sandbox may fit on a fresh page, TooLarge that it failed on one. The test uses
  // sandbox_ids rather than entries, so a page holding just sandboxes without entries answers
  // Full.
  if (!sandbox_entries || sandbox_entries->size() > budget)
    return sandbox_ids.empty() ? TakeOutcome::TooLarge : TakeOutcome::Full;
  std::ranges::move(*sandbox_entries, std::back_inserter(entries));
  sandbox_ids.insert(sandbox_id);
  // The cursor names the last sandbox taken, also when it had no entries, so a read moves on past
  // empty ones.
  cursor = std::move(key);
  return TakeOutcome::Taken;
}

SandboxUsagePage ReadPage::finish(bool more) && {
  // Moves the contents out, so the page is spent afterwards. With nothing more to read the cursor
  // is dropped, and an empty next marks the end.
  return {.entries = std::move(entries), .next = more ? std::move(cursor) : std::nullopt};
}

Error read_too_large() {
  return Error::of(StoreError{StoreError::ScanLimitExceeded{
      SANDBOX_USAGE_READ_LIMIT, "choose a shorter or more recent period"}});
}

}  // namespace corvel::store
