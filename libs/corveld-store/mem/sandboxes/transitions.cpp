// Sandbox state transitions, plain, fenced by the tenant's standing, and claims that set the
// lifetime deadline of a row they move; and the rows whose deadline has passed.
#include "corveld-store/sandbox/transitions.hpp"

#include <algorithm>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/sandboxes/sandbox_usage.hpp"
#include "corveld-store/mem/sandboxes/sandboxes.hpp"
#include "corveld-store/mem/state/sandbox.hpp"

namespace corvel::store::mem {

// The shared body of the plain and the fenced transition, so both run under the same write name.
// The fence is compared and the row changed inside one `change`, which leaves no gap between them
// for the standing to move in.
Result<Sandbox> MemSandboxes::transition_sandbox_with(
    const Uuid& id, std::vector<SandboxState> from, std::optional<uint64_t> expected_generation,
    SandboxState to, std::optional<SandboxStopReason> reason, std::optional<Uuid> cn_uuid, Time now,
    std::optional<SandboxStandingFence> fence) {
  return frame_.change(writes("transition_sandbox_with"), [&](Inner& inner) -> Result<Sandbox> {
    // The fence comes before the state and generation checks, so a stale fence is what the caller
    // hears about even if those would fail too. A missing row ends the call at `stored`, and a row
    // of another tenant gets the same conflict as a changed standing.
    if (fence) {
      const Sandbox& row = *TRY(stored(inner.sandbox->sandboxes, id));
      if (row.tenant_id != fence->tenant_id ||
          standing_status(inner, fence->tenant_id) != fence->standing)
        return conflict("sandbox {}: tenant standing moved past the fence", id.to_string());
    }
    return modify_sandbox(frame_, inner, id, [&](Sandbox& row) {
      return apply_sandbox_transition(row, from, expected_generation, to, reason, cn_uuid, now);
    });
  });
}

Result<Sandbox> MemSandboxes::transition_sandbox(const Uuid& id, std::vector<SandboxState> from,
                                                 std::optional<uint64_t> expected_generation,
                                                 SandboxState to,
                                                 std::optional<SandboxStopReason> reason,
                                                 std::optional<Uuid> cn_uuid, Time now) {
  // The empty fence skips the tenant and standing checks; the expected states and generation still
  // apply.
  return transition_sandbox_with(id, std::move(from), expected_generation, to, reason, cn_uuid, now,
                                 std::nullopt);
}

Result<Sandbox> MemSandboxes::transition_sandbox_fenced(
    const Uuid& id, std::vector<SandboxState> from, std::optional<uint64_t> expected_generation,
    SandboxState to, std::optional<SandboxStopReason> reason, std::optional<Uuid> cn_uuid, Time now,
    SandboxStandingFence fence) {
  return transition_sandbox_with(id, std::move(from), expected_generation, to, reason, cn_uuid, now,
                                 fence);
}

// Works like a transition without a fence, stop reason or `cn_uuid`, and sets the deadline in the
// same change, so the new state is not stored without its deadline.
Result<Sandbox> MemSandboxes::claim_sandbox(const Uuid& id, std::vector<SandboxState> from,
                                            std::optional<uint64_t> expected_generation,
                                            SandboxState to, Time deadline, Time now) {
  return frame_.change(writes("claim_sandbox"), [&](Inner& inner) -> Result<Sandbox> {
    return modify_sandbox(frame_, inner, id, [&](Sandbox& row) -> SandboxOutcome {
      // Read before the transition, which overwrites `row.state`; afterwards there would be no
      // telling a real move from a same-state one.
      const SandboxState was = row.state;
      // A refusal is handed back before the deadline is touched.
      if (auto moved = apply_sandbox_transition(row, from, expected_generation, to, std::nullopt,
                                                std::nullopt, now);
          !moved)
        return moved;
      // A same-state claim keeps the deadline it finds. A repeated claim could otherwise push it
      // back again and again, and the row might not come due.
      if (was != to) row.lifecycle.deadline_at = deadline;
      return {};
    });
  });
}

// Scans all the rows and copies those with a deadline at or before `now`, whatever their state.
// Rows without a deadline are passed over.
Result<std::vector<Sandbox>> MemSandboxes::list_sandboxes_due(Time now, uint64_t limit) {
  return frame_.look(reads("list_sandboxes_due"),
                     [&](const Inner& inner) -> Result<std::vector<Sandbox>> {
                       std::vector<Sandbox> due;
                       for (const auto& [id, row] : inner.sandbox->sandboxes) {
                         if (row.lifecycle.deadline_at && *row.lifecycle.deadline_at <= now)
                           due.push_back(row);
                       }
                       // By the whole second of the deadline (none before the epoch), then by id.
                       const auto second = [](const Sandbox& row) {
                         // The deadline is read without a check because the loop above let in only
                         // rows that have one. A deadline 5 seconds before the epoch sorts as
                         // second 0.
                         return std::max<int64_t>(row.lifecycle.deadline_at->unix_seconds(), 0);
                       };
                       // Comparing whole seconds means a row with the lower id and a deadline at
                       // 100.9 comes ahead of one with a higher id at 100.1. A caller must not
                       // expect order within a second.
                       std::ranges::stable_sort(due, [&](const Sandbox& a, const Sandbox& b) {
                         return std::pair(second(a), a.id) < std::pair(second(b), b.id);
                       });
                       const size_t most = clamp_limit(limit, 10'000);
                       // Cut only after sorting, so the rows kept are the earliest due and not
                       // merely the lowest ids.
                       if (due.size() > most) due.resize(most);
                       return due;
                     });
}

}  // namespace corvel::store::mem
