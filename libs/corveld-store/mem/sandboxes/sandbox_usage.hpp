// How a sandbox row changes under the lock, and the usage ledger beside the rows: every row change
// goes through `modify_sandbox`, which records a state change in the ledger; `record` first
// repairs a ledger that disagrees with the row; `write` appends one entry. The reads walk rows
// and lists by the byte-string keys a page hands back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/frame.hpp"
#include "corveld-store/sandbox/refusal.hpp"
#include "corveld-store/sandbox/sandbox.hpp"
#include "corveld-store/sandbox/usage.hpp"

namespace corvel::store::mem {

/// "sandbox {} {}": the refusal of a rule over the row, with its id.
Error sandbox_refused(const Uuid& id, SandboxRefusal refusal);

/// Applies `change` to a copy of the row; a state change is recorded before the copy is stored.
/// NotFound, or the refusal with the row and ledger as they were.
Result<Sandbox> modify_sandbox(const Frame& frame, Inner& inner, const Uuid& id,
                               const std::function<SandboxOutcome(Sandbox&)>& change);

/// Appends the entry of `event` for `after`, after the catch-up entry its ledger lacks.
void record_sandbox_usage(const Frame& frame, Inner& inner, const Sandbox* before,
                          const Sandbox& after, SandboxUsageEvent event);

/// Appends exactly one entry.
void write_sandbox_usage(const Frame& frame, Inner& inner, const Sandbox* before,
                         const Sandbox& sandbox, SandboxUsageEvent event);

/// The last entry of a sandbox's list, or null.
const SandboxUsageEntry* latest_sandbox_usage(const Inner& inner, const Uuid& sandbox_id);

/// The 36 bytes of a sandbox key, and the 73 of an open life's ("tenant/sandbox").
std::string sandbox_key(const Uuid& id);
std::string open_life_key(const Uuid& tenant_id, const Uuid& sandbox_id);

/// Rows after `after` by key, at most `limit`, and whether more followed.
struct SandboxRowPage {
  std::vector<Sandbox> rows;
  std::optional<std::string> next;
  bool more = false;
};
SandboxRowPage sandbox_rows_after(const Inner& inner, const std::optional<std::string>& after,
                                  uint64_t limit);

/// The entry in force at `from`, then those before `until`.
std::vector<SandboxUsageEntry> window_entries(std::span<const SandboxUsageEntry> entries, Time from,
                                              Time until);

/// The tenant's lists, by key after `after`, that have a life overlapping [from, until).
std::vector<std::pair<std::string, const std::vector<SandboxUsageEntry>*>> lives_after(
    const Inner& inner, const Uuid& tenant_id, Time from, Time until,
    const std::optional<std::string>& after);

/// Open lives by key after `after`, at most `limit`, with their last entries, and whether more
/// followed.
struct OpenLivesPage {
  std::vector<std::pair<std::string, SandboxUsageEntry>> lives;
  bool more = false;
};
OpenLivesPage open_lives_after(const Inner& inner, const std::optional<std::string>& after,
                               uint64_t limit);

}  // namespace corvel::store::mem
