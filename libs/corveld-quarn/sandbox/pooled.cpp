/*
 * Builds the scripts for the two stages of a pool zone's life. build_pooled_zonecfg configures the
 * zone under its pool id, and build_take_zonecfg later edits that same zone into an instance's.
 * The second script relies on what the first one set: it removes the inventory attribute and adds
 * the memory cap, identity and network that were left out. The first failing step ends a build,
 * and no partial script is returned.
 */
#include "corveld-quarn/sandbox/pooled.hpp"

#include <fmt/format.h>

#include "corveld-quarn/sandbox/build.hpp"

namespace corvel::quarn::sandbox {

namespace {

// Shared by both scripts, so that the attribute removed is the one that was added.
constexpr std::string_view DO_NOT_INVENTORY = "do-not-inventory";

}  // namespace

std::string PooledZoneSpec::zfs_filesystem() const {
  return fmt::format("{}/{}", pool, pool_id);
}

std::string PooledZoneSpec::zonepath() const {
  return "/" + zfs_filesystem();
}

std::string PooledZoneSpec::zonename() const {
  return fmt::format("{}{}", POOL_ZONE_PREFIX, pool_id);
}

std::optional<std::string> PooledZoneSpec::disk() const {
  if (!root_disk) return std::nullopt;
  // The dataset is named by pool_id, so it does not change when the zone is renamed.
  return SandboxRootDisk::for_zone(pool, pool_id).dataset;
}

Result<std::string> build_pooled_zonecfg(const PooledZoneSpec& spec) {
  Zonecfg script;
  emit_header(script, spec.zonepath(), spec.pool_id);
  TRY(emit_shape_attrs(script, spec.ram_mib, spec.vcpus));
  TRY(checked_attr(script, DO_NOT_INVENTORY, "true"));
  emit_runtime_fs(script);
  if (const auto disk = spec.disk()) {
    emit_disk_device(script, SandboxRootDisk{*disk}.raw_path(), ROOT_DISK_SLOT);
  }
  return std::move(script).text();
}

Result<std::string> build_take_zonecfg(const SandboxZoneSpec& spec) {
  Zonecfg script;
  // Only the name and UUID change. spec.zonepath() is not written, because the zone stays at the
  // path made from its pool id.
  script.set("zonename", spec.zonename());
  script.set("uuid", spec.zonename());
  script.line(fmt::format("remove attr name={}", DO_NOT_INVENTORY));
  // The cap covers the guest's memory plus the overhead outside it.
  const uint64_t cap = spec.ram_mib + ZONE_MEMORY_OVERHEAD_MIB;
  script.capped_memory(cap, cap, cap);
  TRY(emit_identity_attrs(script, spec));
  emit_net(script, spec);
  return std::move(script).text();
}

std::optional<Uuid> pool_id_of_zonename(std::string_view zonename) {
  if (!zonename.starts_with(POOL_ZONE_PREFIX)) return std::nullopt;
  // The rest after the prefix must parse as a UUID; the prefix alone is not enough.
  auto pool_id = Uuid::parse(zonename.substr(POOL_ZONE_PREFIX.size()));
  if (!pool_id) return std::nullopt;
  return *pool_id;
}

}  // namespace corvel::quarn::sandbox
