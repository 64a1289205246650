// Boot records: reads through the bond identity, the operator's update with its one binding, the
// booter's report, the boot mode, and the site policy.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/boot/boot.hpp"
#include "corveld-store/mem/boot/boot_identity.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

/// The most records a listing copies.
constexpr size_t BOOT_SCAN_LIMIT = 10'000;

}  // namespace

// The store keeps a reference to `frame`, which must therefore outlive it.
std::unique_ptr<BootRecordStore> make_boot_record_store(Frame& frame) {
  return std::make_unique<MemBootRecords>(frame);
}

// Any accepted spelling of the MAC is made canonical before the lookup, then replaced by its bond
// identity, so a later member reads the first member's record.
Result<BootRecord> MemBootRecords::get_cn_boot(std::string_view mac) {
  const std::string canonical = TRY(canonical_mac(mac));
  return frame_.look(reads("get_cn_boot"), [&](const Inner& inner) -> Result<BootRecord> {
    const std::string key = TRY(resolve_cn_boot_identity(inner, canonical));
    return *TRY(stored(inner.compute->cn_boots, key));
  });
}

// Copies every record, or refuses outright above the limit instead of returning a shortened list.
// Exactly 10,000 records are still listed.
Result<std::vector<BootRecord>> MemBootRecords::list_cn_boots() {
  return frame_.look(reads("list_cn_boots"),
                     [](const Inner& inner) -> Result<std::vector<BootRecord>> {
                       const auto& boots = inner.compute->cn_boots;
                       if (boots.size() > BOOT_SCAN_LIMIT) {
                         return Error::of(StoreError{StoreError::ScanLimitExceeded{
                             BOOT_SCAN_LIMIT, "fetch individual records with get_cn_boot"}});
                       }
                       std::vector<BootRecord> records;
                       records.reserve(boots.size());
                       for (const auto& [mac, record] : boots) records.push_back(record);
                       return records;
                     });
}

// Goes from the server index to a MAC and from there to the record, then checks the record against
// the index before answering. A missing entry and a mismatched one look the same to the caller.
Result<BootRecord> MemBootRecords::get_cn_boot_by_server(const Uuid& server_uuid) {
  return frame_.look(reads("get_cn_boot_by_server"), [&](const Inner& inner) -> Result<BootRecord> {
    const ComputeArea& compute = *inner.compute;
    const auto found = compute.cn_boot_by_server.find(server_uuid);
    if (found == compute.cn_boot_by_server.end()) return not_found();
    const BootRecord* record = compute.cn_boots.find(found->second);
    // A stale entry is never answered.
    if (!record || record->state != BootState::Enrolled || record->server_uuid != server_uuid) {
      return not_found();
    }
    return *record;
  });
}

// Applies the operator's changes to the record under exactly the MAC given. A server_uuid in the
// update binds the record, which must be enrolling, and makes it enrolled; `store_cn_boot` then
// enters it in the index.
Result<BootRecord> MemBootRecords::update_cn_boot(std::string_view mac, BootRecordUpdate update) {
  const std::string canonical = TRY(canonical_mac(mac));
  TRY(check_boot_update(update));
  return frame_.change(writes("update_cn_boot"), [&](Inner& inner) -> Result<BootRecord> {
    const ComputeArea& compute = *inner.compute;
    BootRecord record = *TRY(stored(compute.cn_boots, canonical));
    // Points at the MAC inside the index, so it must be used before `store_cn_boot` changes that
    // index. It stays null when the server has no entry or the update names none.
    const std::string* bound = nullptr;
    if (update.server_uuid) {
      const auto found = compute.cn_boot_by_server.find(*update.server_uuid);
      if (found != compute.cn_boot_by_server.end()) bound = &found->second;
    }
    TRY(apply_boot_update(record, update, bound));
    return store_cn_boot(inner, std::move(record));
  });
}

// Records a boot on the record of the bond identity, whichever member reported it. The record's
// state isn't touched.
Result<BootRecord> MemBootRecords::report_cn_booted(std::string_view mac,
                                                    std::optional<std::string> pi, Time at) {
  const std::string canonical = TRY(canonical_mac(mac));
  TRY(check_pi_stamp(pi));
  return frame_.change(writes("report_cn_booted"), [&](Inner& inner) -> Result<BootRecord> {
    const std::string key = TRY(resolve_cn_boot_identity(inner, canonical));
    BootRecord record = *TRY(stored(inner.compute->cn_boots, key));
    record.last_boot_at = at;
    // A report without a stamp keeps the last one known.
    if (pi) record.last_pi_booted = std::move(pi);
    return store_cn_boot(inner, std::move(record));
  });
}

// Skips the bond identity, so a later member's own record can be changed even while reads through
// that MAC are refused as a conflict.
Result<BootRecord> MemBootRecords::set_cn_boot_mode(std::string_view mac, BootMode mode) {
  const std::string canonical = TRY(canonical_mac(mac));
  return frame_.change(writes("set_cn_boot_mode"), [&](Inner& inner) -> Result<BootRecord> {
    BootRecord record = *TRY(stored(inner.compute->cn_boots, canonical));
    record.boot_mode = mode;
    return store_cn_boot(inner, std::move(record));
  });
}

Result<BootPolicy> MemBootRecords::get_cn_boot_policy() {
  return frame_.look(reads("get_cn_boot_policy"), [](const Inner& inner) -> Result<BootPolicy> {
    // The default is made up for the reader and not stored. `resolve_cn_boot_identity` looks at
    // the stored policy alone, so until one is put each MAC stands for itself.
    return inner.compute->cn_boot_policy.value_or(BootPolicy{});
  });
}

// Replaces the whole policy without merging fields. Only the policy is written: records already
// stored keep their keys and states, even if the new bonds would map their MACs elsewhere.
Result<BootPolicy> MemBootRecords::put_cn_boot_policy(BootPolicy policy) {
  auto check = [&] { return validate_boot_policy(policy); };
  return frame_.change(writes("put_cn_boot_policy"), check,
                       [&](Inner& inner) -> Result<BootPolicy> {
                         inner.compute->cn_boot_policy = policy;
                         return policy;
                       });
}

}  // namespace corvel::store::mem
