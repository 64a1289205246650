// What changes on a living sandbox row besides its state: its lifetime, its activity, its
// deadline, its preview, its domain rules, and the ledger's mark of its start command.
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/sandboxes/sandbox_usage.hpp"
#include "corveld-store/mem/sandboxes/sandboxes.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/sandbox/transitions.hpp"

namespace corvel::store::mem {

// Like the other changes here, this hands a rule to `modify_sandbox`, which runs it on a copy. If
// the rule refuses, the copy is dropped and the stored row keeps its old values.
Result<Sandbox> MemSandboxes::set_sandbox_lifecycle(const Uuid& id,
                                                    std::optional<uint64_t> expected_generation,
                                                    uint64_t ttl_secs,
                                                    std::optional<uint64_t> idle_timeout_secs,
                                                    Time now) {
  return frame_.change(writes("set_sandbox_lifecycle"), [&](Inner& inner) -> Result<Sandbox> {
    return modify_sandbox(frame_, inner, id, [&](Sandbox& row) {
      return apply_sandbox_lifecycle(row, expected_generation, ttl_secs, idle_timeout_secs, now);
    });
  });
}

// Takes no expected generation, so an activity report can't be refused for carrying an old one.
Result<Sandbox> MemSandboxes::touch_sandbox_activity(const Uuid& id, Time now) {
  return frame_.change(writes("touch_sandbox_activity"), [&](Inner& inner) -> Result<Sandbox> {
    return modify_sandbox(frame_, inner, id,
                          [&](Sandbox& row) { return apply_sandbox_activity(row, now); });
  });
}

Result<Sandbox> MemSandboxes::extend_sandbox_deadline(const Uuid& id,
                                                      std::optional<uint64_t> expected_generation,
                                                      Time deadline, Time now) {
  return frame_.change(writes("extend_sandbox_deadline"), [&](Inner& inner) -> Result<Sandbox> {
    return modify_sandbox(frame_, inner, id, [&](Sandbox& row) {
      // The new deadline, the generation pin and the current time go to the rule together; this
      // body makes no comparison of its own.
      return apply_sandbox_deadline_extension(row, expected_generation, deadline, now);
    });
  });
}

Result<Sandbox> MemSandboxes::change_sandbox_preview(const Uuid& id, SandboxPreviewChange change,
                                                     Time now) {
  return frame_.change(writes("change_sandbox_preview"), [&](Inner& inner) -> Result<Sandbox> {
    return modify_sandbox(frame_, inner, id,
                          [&](Sandbox& row) { return apply_sandbox_preview(row, change, now); });
  });
}

Result<Sandbox> MemSandboxes::set_sandbox_egress_domains(const Uuid& id,
                                                         SandboxEgressDomains domains) {
  return frame_.change(writes("set_sandbox_egress_domains"), [&](Inner& inner) -> Result<Sandbox> {
    // No rule can refuse this change, so within `modify_sandbox` only a missing row fails it. The
    // state stays the same, so the ledger gets no entry.
    return modify_sandbox(frame_, inner, id, [&](Sandbox& row) -> SandboxOutcome {
      // Moving out of the captured value is sound only because `modify_sandbox` calls the change
      // once; a second call would store a moved-from value.
      row.egress_domains = std::move(domains);
      return {};
    });
  });
}

// True means this call appended the mark. False means there was nothing to do, and an unknown
// sandbox is an error. Called twice in a row on a Creating sandbox, it answers true and then
// false.
Result<bool> MemSandboxes::record_sandbox_start_command(const Uuid& id) {
  return frame_.change(writes("record_sandbox_start_command"), [&](Inner& inner) -> Result<bool> {
    const Sandbox& row = *TRY(stored(inner.sandbox->sandboxes, id));
    // Once the sandbox has left Creating the mark is no longer taken.
    if (row.state != SandboxState::Creating) return false;
    // Only the last entry is looked at, which is enough to make an immediate repeat append
    // nothing.
    if (const auto* last = latest_sandbox_usage(inner, id);
        last && last->event == SandboxUsageEvent::StartCommand)
      return false;
    const Sandbox current = row;
    // Appends to the ledger without touching the row, and calls the plain write, so no catch-up
    // entry comes before the mark.
    write_sandbox_usage(frame_, inner, nullptr, current, SandboxUsageEvent::StartCommand);
    return true;
  });
}

}  // namespace corvel::store::mem
