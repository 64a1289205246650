// The warm pool of booted sandbox guests that each node keeps, the snapshot of an entry that an
// instance create adopts, and the record of a sandbox instance that no sandbox has bound yet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/instance.hpp"

namespace corvel::store {

/// The shape of a pooled guest. Only memory and vCPUs are read; the rest is carried and compared.
struct SandboxPoolShape {
  uint64_t memory_mib = 0;
  uint32_t vcpus = 0;
  std::optional<std::string> aux_text;
  uint64_t aux_wide = 0;
  uint32_t aux_narrow = 0;
  CORVEL_DESCRIBED;
};

enum class SandboxPoolEntryState : uint8_t { New, Free, Claimed };
CORVEL_DESCRIBED_ENUM(SandboxPoolEntryState);

struct SandboxPoolEntry {
  Uuid instance_id;
  Uuid aux_id;
  Uuid nic_id;
  Uuid node_id;
  std::string mac;  ///< as the node wrote it
  SandboxPoolShape shape;
  Time created_at;
  Time state_changed_at;
  SandboxPoolEntryState state = SandboxPoolEntryState::New;
  CORVEL_DESCRIBED;
};

/// The entry as a create saw it; the claim finds out whether it is still so.
struct SandboxPoolAdopt {
  Uuid node_id;
  Uuid instance_id;
  Uuid aux_id;
  Uuid nic_id;
  std::string mac;
  SandboxPoolShape shape;
  bool operator==(const SandboxPoolAdopt&) const = default;

  static SandboxPoolAdopt of(const SandboxPoolEntry& entry);

  /// The entry, claimed at `at`, when it is still the free entry of the snapshot and the
  /// instance has its shape.
  Result<SandboxPoolEntry> claim(const std::optional<SandboxPoolEntry>& entry,
                                 uint64_t memory_bytes, uint32_t vcpus, Time at) const;
};

/// The checks of an instance create that adopts a pool entry, then its claim at `now`. `taken`
/// says whether an instance or NIC already has the entry's ids.
Result<SandboxPoolEntry> adopt_check(const SandboxPoolAdopt& adopt,
                                     const std::optional<SandboxPoolEntry>& entry,
                                     const NewInstance& request,
                                     const PlatformInstanceSpec& platform, bool taken, Time now);

/// A node inserts only new entries of its own, with a MAC of twelve hex digits.
Result<> check_insert(const Uuid& node, const SandboxPoolEntry& entry);

/// Whether a conditional delete removes the entry.
bool deletes(const std::optional<SandboxPoolEntry>& entry,
             std::span<const SandboxPoolEntryState> states);

enum class UnboundSandboxInstanceState : uint8_t { Unbound, Removing, Unknown };
CORVEL_DESCRIBED_ENUM(UnboundSandboxInstanceState);

struct UnboundSandboxInstance {
  Uuid instance_id;
  Time created_at;
  UnboundSandboxInstanceState state = UnboundSandboxInstanceState::Unbound;
  CORVEL_DESCRIBED;
};

/// "instance {} is being removed": a clean-up has claimed the instance.
std::string being_removed(const Uuid& instance);

}  // namespace corvel::store
