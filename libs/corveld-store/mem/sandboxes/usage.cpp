// The usage ledger as a whole: when it began, the two passes of its startup walk (catch-up entries
// for rows whose history lags, then `vanished` for open lives whose row is gone), and a tenant's
// paged read of the entries that bear on a window.
#include "corveld-store/mem/sandboxes/sandbox_usage.hpp"
#include "corveld-store/mem/sandboxes/sandboxes.hpp"
#include "corveld-store/mem/state/sandbox.hpp"

namespace corvel::store::mem {
namespace {

// Caps the sandboxes on a page. A page can also end sooner, when the entries of the next sandbox
// do not fit.
constexpr size_t SANDBOX_USAGE_PAGE_SANDBOXES = 64;

}  // namespace

// The first call stores the frame's time and later calls return that same value, so repeating it
// at each startup does no harm. Run it ahead of the backfill, whose `backfilled` entries are dated
// from this start.
Result<Time> MemSandboxes::begin_sandbox_usage_ledger() {
  return frame_.change(writes("begin_sandbox_usage_ledger"), [&](Inner& inner) -> Result<Time> {
    auto& start = inner.sandbox->sandbox_usage_ledger_start;
    if (!start) start = frame_.now();
    return *start;
  });
}

// Takes one page of rows in key order and writes at most one entry for each. Callers pass `next`
// back as `after` and stop when it is empty; a page that wrote nothing may still have more behind
// it.
Result<SandboxUsageWalkStep> MemSandboxes::backfill_sandbox_usage(std::optional<std::string> after,
                                                                  uint64_t limit) {
  return frame_.change(
      writes("backfill_sandbox_usage"), [&](Inner& inner) -> Result<SandboxUsageWalkStep> {
        const SandboxRowPage page = sandbox_rows_after(inner, after, limit);
        // Every row is decided before the first entry is written.
        std::vector<std::pair<const Sandbox*, SandboxUsageEvent>> due;
        // The pointers collected here refer into `page.rows`, so the page must stay alive and
        // unchanged until the entries are written.
        for (const Sandbox& row : page.rows) {
          if (auto event = reconciling_event(row, latest_sandbox_usage(inner, row.id)))
            due.emplace_back(&row, *event);
        }
        for (const auto& [row, event] : due)
          record_sandbox_usage(frame_, inner, nullptr, *row, event);
        return SandboxUsageWalkStep{.next = page.more ? page.next : std::nullopt,
                                    .written = due.size()};
      });
}

// Pages over the open lives in the ledger, not over sandbox rows, since the rows it is after no
// longer exist.
Result<SandboxUsageWalkStep> MemSandboxes::close_vanished_sandbox_usage(
    std::optional<std::string> after, uint64_t limit) {
  return frame_.change(
      writes("close_vanished_sandbox_usage"), [&](Inner& inner) -> Result<SandboxUsageWalkStep> {
        OpenLivesPage page = open_lives_after(inner, after, limit);
        uint64_t written = 0;
        for (const auto& [key, last] : page.lives) {
          // A life whose row still stands is skipped but has used up a place on the page, so
          // `written` can be below the limit, or 0, with more lives to come.
          if (inner.sandbox->sandboxes.contains(last.sandbox_id)) continue;
          // The stamp is kept later than the entry before it: if that one lies an hour ahead of
          // the clock, the new one falls a microsecond after it, and the list stays in time order.
          auto entry = SandboxUsageEntry::vanished(last, commit_stamp(frame_.now(), &last));
          entry.id = frame_.random_uuid();
          inner.sandbox->sandbox_usage[last.sandbox_id].push_back(entry);
          ++written;
        }
        std::optional<std::string> next;
        // The key is that of the last life looked at, closed or not, so lives that still have
        // their row do not hold the walk in place.
        if (page.more && !page.lives.empty()) next = page.lives.back().first;
        return SandboxUsageWalkStep{.next = std::move(next), .written = written};
      });
}

Result<SandboxUsagePage> MemSandboxes::list_sandbox_usage_page(const Uuid& tenant_id, Time from,
                                                               Time until,
                                                               std::optional<std::string> after) {
  return frame_.look(
      reads("list_sandbox_usage_page"), [&](const Inner& inner) -> Result<SandboxUsagePage> {
        ReadPage page;
        bool more = false;
        for (const auto& [key, list] : lives_after(inner, tenant_id, from, until, after)) {
          // Tested before taking another sandbox, so `more` is set only when there really is a
          // further one: 64 matches end without a key, 65 give a key and leave one.
          if (page.sandbox_ids.size() >= SANDBOX_USAGE_PAGE_SANDBOXES) {
            more = true;
            break;
          }
          const auto outcome =
              page.take(key, list->front().sandbox_id, window_entries(*list, from, until));
          // This is an error and not a short page, because a sandbox too large on its own would
          // fail again on each retry from the same key.
          if (outcome == ReadPage::TakeOutcome::TooLarge) return read_too_large();
          // The page ends before a sandbox that would overfill it, leaving that sandbox whole for
          // the next page.
          if (outcome == ReadPage::TakeOutcome::Full) {
            more = true;
            break;
          }
        }
        return std::move(page).finish(more);
      });
}

}  // namespace corvel::store::mem
