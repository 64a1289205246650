/*
 * Changes sandbox rows and keeps, beside them, a list of usage entries per sandbox that grows at
 * its end. A row change runs on a copy in `modify_sandbox`; if the state moved,
 * `record_sandbox_usage` adds any missing entry and `write_sandbox_usage` appends the new one
 * before the row is stored. The readers depend on that order: the last entry tells whether a life
 * is open, and `committed_at` must not go backwards within a list. Paged reads sort by string key
 * and resume strictly after the key they are given. All of it works on an `Inner` that the caller
 * already holds.
 */
#include "corveld-store/mem/sandboxes/sandbox_usage.hpp"

#include <algorithm>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/sandbox.hpp"

namespace corvel::store::mem {
namespace {

// These two events end a life. The list outlives them, so an entry after one starts the next life
// of the same sandbox id.
bool closes_life(SandboxUsageEvent event) {
  return event == SandboxUsageEvent::Deleted || event == SandboxUsageEvent::Vanished;
}

// Describes the instance and its disks as they are at this moment. If the instance is gone, the
// shape is built from a null instance and no disks.
SandboxUsageShape shape_of(const Inner& inner, const Uuid& instance_id) {
  const Instance* instance = inner.compute->instances.find(instance_id);
  std::vector<Disk> disks;
  if (instance) {
    for (const Uuid& id : inner.compute->disks.disks_by_instance.ids(instance_id)) {
      // An indexed disk id without a row is skipped.
      if (const Disk* disk = inner.compute->disks.find(id)) disks.push_back(*disk);
    }
  }
  return SandboxUsageShape::of(instance, disks);
}

}  // namespace

Error sandbox_refused(const Uuid& id, SandboxRefusal refusal) {
  return Error::of(StoreError{StoreError::Sandbox{id, refusal}});
}

Result<Sandbox> modify_sandbox(const Frame& frame, Inner& inner, const Uuid& id,
                               const std::function<SandboxOutcome(Sandbox&)>& change) {
  const Sandbox& stored_row = *TRY(stored(inner.sandbox->sandboxes, id));
  // Kept apart from `after`, which the change edits, so that the two states can be compared.
  const Sandbox before = stored_row;
  Sandbox after = stored_row;
  // Returning here, before any write, is what keeps a refused change out of both the row and the
  // ledger.
  if (auto outcome = change(after); !outcome) return sandbox_refused(id, outcome.error());
  // Only a change of state is recorded: Creating to Failed appends a StateChanged entry, while a
  // new deadline on its own appends none.
  if (before.state != after.state)
    record_sandbox_usage(frame, inner, &before, after, SandboxUsageEvent::StateChanged);
  // A change keeps the instance and name, which the indexes key.
  inner.sandbox->sandboxes.in_place().insert_or_assign(id, after);
  return after;
}

void record_sandbox_usage(const Frame& frame, Inner& inner, const Sandbox* before,
                          const Sandbox& after, SandboxUsageEvent event) {
  // The row whose state the ledger should already show: the old row for a state change, the
  // removed row for a deletion. Other events, and a state change without a `before`, leave it null
  // and skip the repair.
  const Sandbox* subject = nullptr;
  if (event == SandboxUsageEvent::StateChanged && before) subject = before;
  if (event == SandboxUsageEvent::Deleted) subject = &after;
  // An Unknown state gives no basis for a repair.
  if (subject && subject->state != SandboxState::Unknown) {
    if (auto repair = reconciling_event(*subject, latest_sandbox_usage(inner, subject->id)))
      write_sandbox_usage(frame, inner, nullptr, *subject, *repair);
  }
  write_sandbox_usage(frame, inner, before, after, event);
}

void write_sandbox_usage(const Frame& frame, Inner& inner, const Sandbox* before,
                         const Sandbox& sandbox, SandboxUsageEvent event) {
  const SandboxUsageShape shape = shape_of(inner, sandbox.instance_id);
  const Time now = frame.now();
  const Time effective =
      effective_at(sandbox, event, now, inner.sandbox->sandbox_usage_ledger_start);
  // The first event of a sandbox creates its list here.
  auto& list = inner.sandbox->sandbox_usage[sandbox.id];
  // The stamp is derived from the list's last entry as well as the effective time.
  // `window_entries` searches by `committed_at`, so an entry stamped earlier than its predecessor
  // would break that search.
  const Time stamp = commit_stamp(effective, list.empty() ? nullptr : &list.back());
  auto entry = SandboxUsageEntry::make(sandbox, before, event, shape, stamp);
  entry.id = frame.random_uuid();
  list.push_back(entry);
}

const SandboxUsageEntry* latest_sandbox_usage(const Inner& inner, const Uuid& sandbox_id) {
  const auto found = inner.sandbox->sandbox_usage.find(sandbox_id);
  if (found == inner.sandbox->sandbox_usage.end() || found->second.empty()) return nullptr;
  // Points into the list, so it must not be used after another entry is appended, which may move
  // the vector's storage.
  return &found->second.back();
}

std::string sandbox_key(const Uuid& id) {
  return id.to_string();
}

// The tenant comes first, so the sorted keys of `open_lives_after` keep a tenant's lives together.
std::string open_life_key(const Uuid& tenant_id, const Uuid& sandbox_id) {
  return fmt::format("{}/{}", tenant_id.to_string(), sandbox_id.to_string());
}

SandboxRowPage sandbox_rows_after(const Inner& inner, const std::optional<std::string>& after,
                                  uint64_t limit) {
  // Holds pointers into the rows, and copies a row only if it makes the page.
  std::vector<std::pair<std::string, const Sandbox*>> kept;
  for (const auto& [id, row] : inner.sandbox->sandboxes) {
    std::string key = sandbox_key(id);
    if (!after || key > *after) kept.emplace_back(std::move(key), &row);
  }
  std::ranges::sort(kept, {}, &std::pair<std::string, const Sandbox*>::first);
  SandboxRowPage page;
  page.more = kept.size() > limit;
  if (kept.size() > limit) kept.resize(limit);
  for (const auto& [key, row] : kept) page.rows.push_back(*row);
  if (!kept.empty()) page.next = kept.back().first;
  return page;
}

std::vector<SandboxUsageEntry> window_entries(std::span<const SandboxUsageEntry> entries, Time from,
                                              Time until) {
  // With entries at 10, 20, 30 and 40, `from` 20 and `until` 40, this finds 30. Stepping back once
  // adds 20, the entry in force at `from`, and the loop stops at 40, so 20 and 30 are returned. If
  // the first entry is later than `from`, there is nothing to step back to.
  const auto first_after = std::ranges::partition_point(
      entries, [&](const SandboxUsageEntry& entry) { return entry.committed_at <= from; });
  auto at = first_after;
  if (at != entries.begin()) --at;
  std::vector<SandboxUsageEntry> found;
  for (; at != entries.end(); ++at) {
    // The entry in force is exempt from the `until` test.
    if (at >= first_after && at->committed_at >= until) break;
    found.push_back(*at);
  }
  return found;
}

std::vector<std::pair<std::string, const std::vector<SandboxUsageEntry>*>> lives_after(
    const Inner& inner, const Uuid& tenant_id, Time from, Time until,
    const std::optional<std::string>& after) {
  std::vector<std::pair<std::string, const std::vector<SandboxUsageEntry>*>> found;
  for (const auto& [id, list] : inner.sandbox->sandbox_usage) {
    if (list.empty() || list.front().tenant_id != tenant_id) continue;
    bool overlaps = false;
    // Index of the first entry of the life being looked at. With a life from 10 to 20 and another
    // opened at 50, the window [30, 40) matches neither: the first closed before 30 and the second
    // starts after 40.
    size_t start = 0;
    for (size_t at = 0; at < list.size() && !overlaps; ++at) {
      const bool last = at + 1 == list.size();
      if (!closes_life(list[at].event) && !last) continue;
      const bool open = !closes_life(list[at].event);
      // An open life has no end to compare, so its start alone decides. A life that closes exactly
      // at `from` still counts.
      overlaps = list[start].committed_at < until && (open || list[at].committed_at >= from);
      start = at + 1;
    }
    if (!overlaps) continue;
    std::string key = sandbox_key(list.front().sandbox_id);
    if (after && key <= *after) continue;
    // The pointer refers to the ledger's own list, so it is good only while that list stays in
    // place.
    found.emplace_back(std::move(key), &list);
  }
  std::ranges::sort(found, {},
                    &std::pair<std::string, const std::vector<SandboxUsageEntry>*>::first);
  return found;
}

OpenLivesPage open_lives_after(const Inner& inner, const std::optional<std::string>& after,
                               uint64_t limit) {
  OpenLivesPage page;
  for (const auto& [id, list] : inner.sandbox->sandbox_usage) {
    // The last entry is enough: if it closes a life, no life is open, whatever came before.
    if (list.empty() || closes_life(list.back().event)) continue;
    std::string key = open_life_key(list.back().tenant_id, list.back().sandbox_id);
    if (after && key <= *after) continue;
    page.lives.emplace_back(std::move(key), list.back());
  }
  std::ranges::sort(page.lives, {}, &std::pair<std::string, SandboxUsageEntry>::first);
  // Measured before the cut. The page has no separate cursor; each life carries its key, and the
  // last one is what a caller passes as `after`.
  page.more = page.lives.size() > limit;
  if (page.more) page.lives.resize(limit);
  return page;
}

}  // namespace corvel::store::mem
