/*
 * Defines the stored form of the usage records and the arithmetic on their totals. Two tables of
 * member pointers, in the same order, tie each counter to its signed change, so lookups by
 * dimension, the clamped `apply` and the sign tests all go through them. A new dimension needs an
 * entry in both tables as well as a field in the record. The rest decides when a record is
 * certified and builds new rows that are certified at once.
 */
#include "corveld-store/ledger/usage.hpp"

#include <array>

#include "corvel-base/number.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

// This order is the order of the written JSON, with the four original counters first; it differs
// from the `Dimension` order of the tables below.
CORVEL_RECORD(
    UsageTotals,
    doc("Totals for every counted dimension.\n\nThe four fields from accounting version "
        "1 are required in stored JSON; the rest default to zero so a version 1 record "
        "still decodes, uncertified for them."),
    FIELD(instance_count), FIELD(cpu), FIELD(memory_bytes),
    FIELD(disk_bytes).doc("Boot and data disks."),
    FIELD(projects).defaulted().doc("Always zero on a project counter."),
    FIELD(nat_gateways).defaulted(), FIELD(load_balancers).defaulted(),
    FIELD(filesystems).defaulted(),
    FIELD(filesystem_bytes).defaulted().doc("`max(size, pending_size)` of each filesystem."),
    FIELD(external_ips)
        .defaulted()
        .doc("External IPs until quarantine reclamation, and floating IPs."),
    FIELD(sandboxes).defaulted(), FIELD(ssh_relays).defaulted().doc("Reserved relay slots."));

// A record without `accounting_version` keeps the member's initial value, 1, and so stays
// uncertified. Flattening puts the counters beside the other fields, not in a nested object.
CORVEL_RECORD(
    ProjectUsage, doc("What a project currently holds."), FIELD(tenant_id), FIELD(project_id),
    FIELD(generation)
        .doc("Bumped by every writer. The reconciler compare-and-sets on it so a repair computed "
             "from a stale read cannot clobber a write that committed while it was counting."),
    FIELD(reconciled_at)
        .doc("`None` means these totals were materialised by a delta on a project that predates "
             "usage accounting, so they are a lower bound rather than the truth."),
    FIELD(accounting_version)
        .defaulted()
        .doc("The `ACCOUNTING_VERSION` these totals were last reconciled at. Absent on records "
             "written before accounting versions were introduced."),
    FIELD(updated_at), FIELD(totals).flatten());

// The version is required here. The member starts at the current version, so a default would let a
// record without one pass as up to date.
CORVEL_RECORD(TenantUsage, doc("What a tenant currently holds, across every project."),
              FIELD(tenant_id), FIELD(generation), FIELD(reconciled_at), FIELD(accounting_version),
              FIELD(updated_at), FIELD(totals).flatten());

namespace {

// The fields of each dimension, in `Dimension` order.
constexpr std::array<uint64_t UsageTotals::*, 12> COUNTERS{
    &UsageTotals::projects,       &UsageTotals::instance_count, &UsageTotals::cpu,
    &UsageTotals::memory_bytes,   &UsageTotals::disk_bytes,     &UsageTotals::nat_gateways,
    &UsageTotals::load_balancers, &UsageTotals::filesystems,    &UsageTotals::filesystem_bytes,
    &UsageTotals::external_ips,   &UsageTotals::sandboxes,      &UsageTotals::ssh_relays,
};
// Must match `COUNTERS` entry by entry. All entries share one type, so a swapped pair would still
// compile and charge one dimension's change to another.
constexpr std::array<int64_t UsageDelta::*, 12> COMPONENTS{
    &UsageDelta::projects,       &UsageDelta::instance_count, &UsageDelta::cpu,
    &UsageDelta::memory_bytes,   &UsageDelta::disk_bytes,     &UsageDelta::nat_gateways,
    &UsageDelta::load_balancers, &UsageDelta::filesystems,    &UsageDelta::filesystem_bytes,
    &UsageDelta::external_ips,   &UsageDelta::sandboxes,      &UsageDelta::ssh_relays,
};

// Negating after the cast is exact in unsigned arithmetic: -5 becomes 2^64 - 5, and zero minus
// that is 5. A total of 3 moved by -5 stops at 0.
uint64_t moved(uint64_t total, int64_t change) {
  // The magnitude of the most negative change does not fit `int64_t`, but does fit `uint64_t`.
  if (change < 0) return saturating_sub(total, uint64_t{0} - static_cast<uint64_t>(change));
  return saturating_add(total, static_cast<uint64_t>(change));
}

}  // namespace

// The enum's value is the table index, so it must lie from 0 to 11.
uint64_t UsageTotals::counter(Dimension dimension) const {
  return this->*COUNTERS[static_cast<size_t>(dimension)];
}

// Clamping loses what it cuts off, so the opposite delta need not restore a total: 3 moved by -5
// gives 0, and +5 then gives 5.
void UsageTotals::apply(const UsageDelta& delta) {
  for (size_t i = 0; i != COUNTERS.size(); ++i)
    this->*COUNTERS[i] = moved(this->*COUNTERS[i], delta.*COMPONENTS[i]);
}

int64_t UsageDelta::component(Dimension dimension) const {
  return this->*COMPONENTS[static_cast<size_t>(dimension)];
}

bool UsageDelta::has_increase() const {
  for (auto member : COMPONENTS)
    if (this->*member > 0) return true;
  return false;
}

// Not the opposite of `has_increase`: a delta of only decreases fails both.
bool UsageDelta::is_zero() const {
  for (auto member : COMPONENTS)
    if (this->*member != 0) return false;
  return true;
}

// A row without `reconciled_at` is uncertified at any version, and a reconciled one at version 1
// is too, since its newer counters were never counted.
bool ProjectUsage::is_certified() const {
  return reconciled_at && accounting_version >= ACCOUNTING_VERSION;
}

bool TenantUsage::is_certified() const {
  return reconciled_at && accounting_version >= ACCOUNTING_VERSION;
}

// Nothing is held yet, so the zero totals are exact and `now` can stand as the reconcile time. The
// version must be set here because the member starts at 1.
ProjectUsage ProjectUsage::fresh(const Uuid& tenant_id, const Uuid& project_id, Time now) {
  return {.tenant_id = tenant_id,
          .project_id = project_id,
          .reconciled_at = now,
          .accounting_version = ACCOUNTING_VERSION,
          .updated_at = now};
}

// Generation and totals keep their initial zeros, as in the project row.
TenantUsage TenantUsage::fresh(const Uuid& tenant_id, Time now) {
  return {.tenant_id = tenant_id,
          .reconciled_at = now,
          .accounting_version = ACCOUNTING_VERSION,
          .updated_at = now};
}

}  // namespace corvel::store
