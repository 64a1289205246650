// The warm pool: sandbox zones configured ahead of demand with their shape, the runtime bundle
// and perhaps a root disk, but no identity, network or memory cap, and hidden from inventory.
// Taking one for an instance renames it and gives it the instance's identity and network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-quarn/sandbox/spec.hpp"

namespace corvel::quarn::sandbox {

inline constexpr std::string_view POOL_ZONE_PREFIX = "sbxpool-";

struct PooledZoneSpec {
  std::string pool;
  /// Names the zone, its dataset and its disk.
  Uuid pool_id;
  uint64_t ram_mib = 0;
  uint32_t vcpus = 0;
  bool root_disk = false;

  std::string zfs_filesystem() const;
  std::string zonepath() const;
  /// "sbxpool-<pool_id>".
  std::string zonename() const;
  /// The zvol of the guest root disk, when the entry has one.
  std::optional<std::string> disk() const;
};

/// The script of the pool zone.
Result<std::string> build_pooled_zonecfg(const PooledZoneSpec& spec);

/// The script that turns a pool zone into the zone of the instance that `spec` describes; its
/// zone path, dataset, shape and disk stay those of the pool entry.
Result<std::string> build_take_zonecfg(const SandboxZoneSpec& spec);

/// The pool entry a zone name belongs to, if it is a pool zone's.
std::optional<Uuid> pool_id_of_zonename(std::string_view zonename);

}  // namespace corvel::quarn::sandbox
