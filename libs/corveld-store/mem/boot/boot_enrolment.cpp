// Enrolment of boot records: discovery reports, the operator's authorisation, admission under the
// boot policy with an admin address from its pool, decommission and reactivation.
#include <set>

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/compute/cn_boot_networking.hpp"
#include "corveld-store/mem/boot/boot.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

/// The admin addresses held by other MACs' boot records (whatever their state) and by nodes.
std::set<Ipv4Addr> taken_admin_addresses(const ComputeArea& compute, const std::string& key) {
  std::set<Ipv4Addr> taken;
  for (const auto& [mac, record] : compute.cn_boots) {
    // The record under `key` is left out, so the address it already holds doesn't count as taken
    // against itself.
    if (mac != key && record.address) taken.insert(*record.address);
  }
  for (const auto& [id, cn] : compute.cns) {
    // Node addresses have no such exception: one that equals the record's own address makes the
    // admission a conflict.
    if (cn.admin_ip) taken.insert(*cn.admin_ip);
  }
  return taken;
}

}  // namespace

// Creates or refreshes the record of the MAC's boot identity, so a report from a later bond member
// lands on the first member's record. A repeated report refreshes only the provenance; a
// decommissioned record stays decommissioned.
Result<BootRecord> MemBootRecords::report_cn_boot_discovered(std::string_view mac,
                                                             BootProvenance provenance, Time now) {
  const std::string canonical = TRY(canonical_mac(mac));
  return frame_.change(
      writes("report_cn_boot_discovered"), [&](Inner& inner) -> Result<BootRecord> {
        std::string key = TRY(resolve_cn_boot_identity(inner, canonical));
        const BootRecord* stored = inner.compute->cn_boots.find(key);
        if (!stored) {
          return store_cn_boot(inner, discovered_boot_record(std::move(key), provenance, now));
        }
        BootRecord record = *stored;
        refresh_provenance(record, provenance);
        return store_cn_boot(inner, std::move(record));
      });
}

// Looks up exactly the MAC given, without the bond identity, so the operator can act on a member's
// own record. Authorising an enrolling record again succeeds, while an enrolled or decommissioned
// one is a conflict.
Result<BootRecord> MemBootRecords::authorize_cn_boot(std::string_view mac) {
  const std::string canonical = TRY(canonical_mac(mac));
  return frame_.change(writes("authorize_cn_boot"), [&](Inner& inner) -> Result<BootRecord> {
    BootRecord record = *TRY(stored(inner.compute->cn_boots, canonical));
    TRY(authorize_boot(record));
    return store_cn_boot(inner, std::move(record));
  });
}

// Has three outcomes besides errors: a record already past discovery comes back unchanged, an
// empty optional means the policy doesn't admit it, and otherwise the stored record is returned as
// enrolling.
Result<std::optional<BootRecord>> MemBootRecords::auto_admit_cn_boot(std::string_view mac) {
  using Admitted = std::optional<BootRecord>;
  const std::string canonical = TRY(canonical_mac(mac));
  return frame_.change(writes("auto_admit_cn_boot"), [&](Inner& inner) -> Result<Admitted> {
    const ComputeArea& compute = *inner.compute;
    const std::string key = TRY(resolve_cn_boot_identity(inner, canonical));
    BootRecord record = *TRY(stored(compute.cn_boots, key));
    // This comes before the policy checks, so a repeated call still succeeds after the allowlist
    // is narrowed or the pool is removed.
    if (record.state != BootState::Discovered) return Admitted{std::move(record)};
    const BootPolicy policy = compute.cn_boot_policy.value_or(BootPolicy{});
    if (!policy.allows_auto_enroll(key, record.service_tag)) return Admitted{};
    if (!policy.admin_network) {
      return conflict("cn_boot auto-enrollment requires an admin_network address pool");
    }
    const std::set<Ipv4Addr> taken = taken_admin_addresses(compute, key);
    // An address set on the record beforehand is checked here, because the allocation below is
    // skipped when networking is present too.
    if (record.address && taken.contains(*record.address)) {
      return conflict("cn_boot admin address {} is already assigned to another MAC",
                      record.address->to_string());
    }
    if (!record.address || !record.networking) {
      // An address without networking is not kept for the record: the pool picks again.
      const auto allocated = allocate_cn_boot_networking(policy, taken, key);
      if (!allocated) {
        return Error::of(
            StoreError{StoreError::ExternalPoolExhausted{"cn_boot admin_network provision range"}});
      }
      record.address = allocated->address;
      record.networking = allocated->networking;
    }
    record.state = BootState::Enrolling;
    return Admitted{TRY(store_cn_boot(inner, std::move(record)))};
  });
}

// Accepts a record in any state and keeps its server_uuid; `store_cn_boot` then gives up the index
// entry, since the state is no longer Enrolled.
Result<BootRecord> MemBootRecords::decommission_cn_boot(std::string_view mac) {
  const std::string canonical = TRY(canonical_mac(mac));
  return frame_.change(writes("decommission_cn_boot"), [&](Inner& inner) -> Result<BootRecord> {
    BootRecord record = *TRY(stored(inner.compute->cn_boots, canonical));
    record.state = BootState::Decommissioned;
    return store_cn_boot(inner, std::move(record));
  });
}

// Returns a decommissioned record to discovery and drops its server binding. A discovered record
// is returned without a write, and an active one is refused.
Result<BootRecord> MemBootRecords::reactivate_cn_boot(std::string_view mac) {
  const std::string canonical = TRY(canonical_mac(mac));
  return frame_.change(writes("reactivate_cn_boot"), [&](Inner& inner) -> Result<BootRecord> {
    ComputeArea& compute = *inner.compute;
    BootRecord record = *TRY(stored(compute.cn_boots, canonical));
    if (record.state == BootState::Discovered) return record;
    // Copied first because `reactivate_boot` clears the uuid in the record.
    const std::optional<Uuid> server = record.server_uuid;
    TRY(reactivate_boot(record));
    // With the uuid gone, `store_cn_boot` skips the index, so an entry still held by this MAC has
    // to be released here.
    if (server) release_cn_boot_server(inner, *server, canonical);
    return store_cn_boot(inner, std::move(record));
  });
}

}  // namespace corvel::store::mem
