/*
 * Maps a reported MAC to the key of its boot record and keeps the server index in step with record
 * writes. Writers go through `store_cn_boot`, which stores the record first and then lets its
 * state decide whether it takes or releases its server's entry.
 */
#include "corveld-store/mem/boot/boot_identity.hpp"

#include <optional>

#include "corveld-store/compute/cn_boot_networking.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

Result<std::string> resolve_cn_boot_identity(const Inner& inner, std::string_view mac) {
  const ComputeArea& compute = *inner.compute;
  if (!compute.cn_boot_policy) return std::string(mac);
  std::string identity = bond_canonical_mac(*compute.cn_boot_policy, mac);
  if (identity == mac) return identity;
  if (const BootRecord* own = compute.cn_boots.find(std::string(mac))) {
    // Discovered and decommissioned records don't block: the bond's identity simply takes
    // precedence over them.
    if (own->state == BootState::Enrolling || own->state == BootState::Enrolled) {
      return bond_alias_conflict_error(mac, identity);
    }
  }
  return identity;
}

Result<BootRecord> store_cn_boot(Inner& inner, BootRecord record) {
  TRY(inner.compute->cn_boots.put(record.mac, record));
  apply_cn_boot_server_index(inner, record);
  return record;
}

void apply_cn_boot_server_index(Inner& inner, const BootRecord& record) {
  if (!record.server_uuid) return;
  auto& index = inner.compute->cn_boot_by_server;
  if (record.state == BootState::Enrolled) {
    index.insert_or_assign(*record.server_uuid, record.mac);
    return;
  }
  // The record may keep its uuid after leaving Enrolled, which is how the entry to release is
  // found.
  release_cn_boot_server(inner, *record.server_uuid, record.mac);
}

void release_cn_boot_server(Inner& inner, const Uuid& server, std::string_view mac) {
  ComputeArea& compute = *inner.compute;
  const auto found = compute.cn_boot_by_server.find(server);
  // If another MAC holds the entry by now, it is left alone.
  if (found == compute.cn_boot_by_server.end() || found->second != mac) return;
  std::optional<std::string> next;
  for (const auto& [other, record] : compute.cn_boots) {
    // The explicit comparison gives the least MAC whatever order the records are visited in.
    if (other != mac && record.state == BootState::Enrolled && record.server_uuid == server &&
        (!next || other < *next))
      next = other;
  }
  if (next) {
    found->second = *next;
  } else {
    compute.cn_boot_by_server.erase(found);
  }
}

}  // namespace corvel::store::mem
