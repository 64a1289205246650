// The warm pool each node keeps, applied a node's batch at a time, and the sandbox instances that
// no sandbox has bound yet, which a removal claims so that no creation takes them meanwhile.
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/sandboxes/sandboxes.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/sandbox.hpp"

namespace corvel::store::mem {

// Without a node the whole pool is returned. With one, the same full scan keeps the entries whose
// key starts with that node, so a node that has no entries gives an empty list and not an error.
Result<std::vector<SandboxPoolEntry>> MemSandboxes::list_sandbox_pool_entries(
    std::optional<Uuid> node) {
  return frame_.look(reads("list_sandbox_pool_entries"),
                     [&](const Inner& inner) -> Result<std::vector<SandboxPoolEntry>> {
                       std::vector<SandboxPoolEntry> found;
                       for (const auto& [key, entry] : inner.sandbox->sandbox_pool) {
                         if (!node || key.first == *node) found.push_back(entry);
                       }
                       return found;
                     });
}

// Applies one node's batch in a fixed order: inserts, then boots, then deletes. Later steps see
// what earlier ones did, so an entry inserted as New and also named in `booted` ends the call
// Free, and a delete in the same batch is judged against Free.
Result<> MemSandboxes::apply_sandbox_pool_changes(const Uuid& node, SandboxPoolChanges changes,
                                                  Time now) {
  return frame_.change(writes("apply_sandbox_pool_changes"), [&](Inner& inner) -> Result<> {
    auto& pool = inner.sandbox->sandbox_pool;
    // All inserts are checked before the first one is stored, so a refused batch leaves the pool
    // as it was. Merging this loop with the next would leave the entries ahead of the bad one in
    // place.
    for (const SandboxPoolEntry& entry : changes.inserts) {
      TRY(check_insert(node, entry));
      if (pool.contains(PoolKey{node, entry.instance_id}))
        return conflict("sandbox pool entry {} exists", entry.instance_id.to_string());
    }
    for (SandboxPoolEntry& entry : changes.inserts) {
      // The key is built before the entry is moved from, since it needs the entry's instance id.
      const PoolKey key{node, entry.instance_id};
      pool.insert_or_assign(key, std::move(entry));
    }
    for (const Uuid& id : changes.booted) {
      const auto found = pool.find(PoolKey{node, id});
      // Only New becomes Free. An id that is absent or already past New is skipped, so a repeated
      // boot report neither fails nor moves `state_changed_at`.
      if (found == pool.end() || found->second.state != SandboxPoolEntryState::New) continue;
      found->second.state = SandboxPoolEntryState::Free;
      found->second.state_changed_at = now;
    }
    for (const auto& each : changes.deletes) {
      const auto found = pool.find(PoolKey{node, each.id});
      // A delete names the states it applies to; an entry that is gone or in another state stays
      // out of it without an error.
      if (found != pool.end() && deletes(found->second, each.states)) pool.erase(found);
    }
    return {};
  });
}

Result<std::vector<UnboundSandboxInstance>> MemSandboxes::list_unbound_sandbox_instances(
    std::optional<Uuid> after, uint64_t limit) {
  return frame_.look(reads("list_unbound_sandbox_instances"),
                     [&](const Inner& inner) -> Result<std::vector<UnboundSandboxInstance>> {
                       const auto& rows = inner.sandbox->unbound_sandbox_instances;
                       std::vector<UnboundSandboxInstance> found;
                       // `upper_bound` starts strictly after the given id, so a caller passes the
                       // last id it saw and gets no repeat. With ids 1, 2 and 3, `after` 1 and
                       // `limit` 1 give 2. A limit of 0 gives an empty list.
                       for (auto at = after ? rows.upper_bound(*after) : rows.begin();
                            at != rows.end() && found.size() < limit; ++at)
                         found.push_back(at->second);
                       return found;
                     });
}

// Marks the record Removing, which makes `create_sandbox_with_id` refuse the instance until
// `clear_unbound_sandbox_instance` erases the record. Claiming a record that is already Removing
// answers Claimed again, so a removal can be retried.
Result<UnboundClaim> MemSandboxes::claim_unbound_sandbox_instance(const Uuid& instance_id) {
  return frame_.change(
      writes("claim_unbound_sandbox_instance"), [&](Inner& inner) -> Result<UnboundClaim> {
        auto& rows = inner.sandbox->unbound_sandbox_instances;
        const auto found = rows.find(instance_id);
        if (found == rows.end()) return UnboundClaim::Absent;
        // A record holds only while its instance exists and no sandbox carries it. One that fails
        // either test is stale and is erased here, and the caller gets Dropped instead of a claim.
        const bool unbound = inner.compute->instances.contains(instance_id) &&
                             !inner.sandbox->sandboxes.sandbox_by_instance.contains(instance_id);
        if (!unbound) {
          rows.erase(found);
          return UnboundClaim::Dropped;
        }
        found->second.state = UnboundSandboxInstanceState::Removing;
        return UnboundClaim::Claimed;
      });
}

Result<> MemSandboxes::clear_unbound_sandbox_instance(const Uuid& instance_id) {
  return frame_.change(writes("clear_unbound_sandbox_instance"), [&](Inner& inner) -> Result<> {
    // Erasing an absent record is no error, so clearing twice is harmless.
    inner.sandbox->unbound_sandbox_instances.erase(instance_id);
    return {};
  });
}

Result<CnPlacement> MemSandboxes::set_cn_sandbox(const Uuid& cn, CnSandboxOverride sandbox,
                                                 Time now, std::string updated_by) {
  return frame_.change(writes("set_cn_sandbox"), [&](Inner& inner) -> Result<CnPlacement> {
    auto& placements = inner.compute->cn_placements;
    // The override is stored as given: its bounds are the caller's to check.
    CnPlacement placement =
        copy_if_stored(placements, cn).value_or(CnPlacement::fresh(cn, now, ""));
    placement.sandbox = sandbox;
    placement.updated_by = std::move(updated_by);
    placement.updated_at = now;
    placements.insert_or_assign(cn, placement);
    return placement;
  });
}

}  // namespace corvel::store::mem
