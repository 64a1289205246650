/*
 * Holds the rules by which warm-pool entries are inserted, claimed and deleted, along with the
 * record descriptions of the pool types. An entry must be `New` to be inserted and `Free` to be
 * claimed. An adopting create passes through `adopt_check`, which judges the request and then
 * hands over to `claim`. These functions only judge and return values, so a claim takes effect
 * only once the caller stores the returned entry.
 */
#include "corveld-store/sandbox/pool.hpp"

#include <algorithm>
#include <limits>

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"

namespace corvel::store {

CORVEL_RECORD(SandboxPoolShape, FIELD(memory_mib), FIELD(vcpus), FIELD(aux_text).defaulted(),
              FIELD(aux_wide).defaulted(), FIELD(aux_narrow).defaulted());

CORVEL_ENUM(SandboxPoolEntryState, MEMBER(New, "new"), MEMBER(Free, "free"),
            MEMBER(Claimed, "claimed"));

CORVEL_RECORD(SandboxPoolEntry, FIELD(instance_id), FIELD(aux_id), FIELD(nic_id), FIELD(node_id),
              FIELD(mac), FIELD(shape), FIELD(created_at), FIELD(state_changed_at), FIELD(state));

CORVEL_ENUM(UnboundSandboxInstanceState, MEMBER(Unbound, "unbound"), MEMBER(Removing, "removing"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(UnboundSandboxInstance, FIELD(instance_id), FIELD(created_at), FIELD(state));

// Leaves out the state and both times, so `claim` can compare identity and shape by equality and
// test the state on its own.
SandboxPoolAdopt SandboxPoolAdopt::of(const SandboxPoolEntry& entry) {
  return {.node_id = entry.node_id,
          .instance_id = entry.instance_id,
          .aux_id = entry.aux_id,
          .nic_id = entry.nic_id,
          .mac = entry.mac,
          .shape = entry.shape};
}

Result<SandboxPoolEntry> SandboxPoolAdopt::claim(const std::optional<SandboxPoolEntry>& entry,
                                                 uint64_t memory_bytes, uint32_t vcpus,
                                                 Time at) const {
  // The empty test comes first because the other two dereference the entry. An entry that is gone,
  // altered or already claimed gives the same conflict.
  if (!entry || of(*entry) != *this || entry->state != SandboxPoolEntryState::Free)
    return conflict("sandbox pool entry {} is no longer free to claim", instance_id);
  constexpr uint64_t MIB = 1048576;
  // Saturates instead of wrapping. A shape of 2048 MiB gives 2147483648 bytes, but 2^44 + 2048 MiB
  // would wrap to that same number and match a 2 GiB request.
  const uint64_t shape_bytes = shape.memory_mib > std::numeric_limits<uint64_t>::max() / MIB
                                   ? std::numeric_limits<uint64_t>::max()
                                   : shape.memory_mib * MIB;
  if (memory_bytes != shape_bytes || vcpus != shape.vcpus)
    return conflict("sandbox pool entry {} is another shape than the instance", instance_id);
  // Works on a copy, so the caller's entry keeps its old state; `created_at` carries over
  // unchanged.
  auto claimed = *entry;
  claimed.state_changed_at = at;
  claimed.state = SandboxPoolEntryState::Claimed;
  return claimed;
}

Result<SandboxPoolEntry> adopt_check(const SandboxPoolAdopt& adopt,
                                     const std::optional<SandboxPoolEntry>& entry,
                                     const NewInstance& request,
                                     const PlatformInstanceSpec& platform, bool taken, Time now) {
  // The entry already has its one NIC and MAC, so a request that brings its own MAC or more NICs
  // cannot be met by it.
  if (platform.provenance != InstanceProvenance::TenantSandbox || request.mac ||
      !request.extra_nics.empty())
    return conflict("only a sandbox instance with one generated NIC adopts a pool entry");
  if (taken)
    return conflict("sandbox pool entry {} names an instance or NIC that exists",
                    adopt.instance_id);
  return adopt.claim(entry, request.memory_bytes, request.cpu, now);
}

Result<> check_insert(const Uuid& node, const SandboxPoolEntry& entry) {
  if (entry.node_id != node || entry.state != SandboxPoolEntryState::New)
    return conflict("sandbox pool entry {} is not a new entry of node {}", entry.instance_id, node);
  // Only the check matters: the canonical form is dropped and the entry keeps its own spelling.
  // `claim` compares MACs as plain text, so the spelling must not change between snapshot and
  // claim.
  TRY(canonical_mac(entry.mac));
  return {};
}

// A missing entry or an empty list of states gives false, so the delete then removes nothing.
bool deletes(const std::optional<SandboxPoolEntry>& entry,
             std::span<const SandboxPoolEntryState> states) {
  return entry && std::ranges::find(states, entry->state) != states.end();
}

std::string being_removed(const Uuid& instance) {
  return fmt::format("instance {} is being removed", instance);
}

}  // namespace corvel::store
