/*
 * Collects the ledgers one disk has, one for each storage class, lets `disk_ledgers_after` work
 * out what the event makes of them, and writes back the rows it answers with.
 */
#include "corveld-store/mem/routines/disk_ledgers.hpp"

#include <vector>

#include "corveld-store/ledger/disk_metering.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

void apply_disk_ledgers(Inner& inner, const Uuid& disk_id, const std::optional<Disk>& disk,
                        const std::optional<Uuid>& instance_id, Time now) {
  LedgerArea& ledger = *inner.ledger;
  std::vector<DiskLedger> stored;
  // The key orders by disk and then by class, so the disk's rows lie in one run and the scan stops
  // at the next disk.
  const auto first = ledger.disk_ledgers.lower_bound({disk_id, StorageClass{}});
  for (auto at = first; at != ledger.disk_ledgers.end() && at->first.first == disk_id; ++at) {
    stored.push_back(at->second);
  }
  // A ledger is opened only for a disk that comes with its instance: the silo is its tenant's.
  std::optional<Uuid> silo;
  if (instance_id && disk) {
    if (const Tenant* tenant = inner.tenancy->tenants.find(disk->tenant_id)) {
      silo = tenant->silo_id;
    }
  }
  for (DiskLedger& changed :
       disk_ledgers_after(std::move(stored), disk, silo, now, ledger.disk_rollup_watermark)) {
    // The key is copied out first, because the next line moves the ledger away.
    const std::pair key{changed.disk_id, changed.class_};
    ledger.disk_ledgers.insert_or_assign(key, std::move(changed));
  }
}

}  // namespace corvel::store::mem
