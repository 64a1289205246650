/*
 * Describes a node's placement row to the record layer and holds the rules for changing it. A row
 * begins in `fresh`, or is read back from storage and may then need `split_labels` to move old
 * label keys out of its traits. Activating a cluster intent overwrites the fault domain together
 * with its provenance. The two validators judge values without changing them, and neither the
 * row's methods nor its description call them, so the code that stores a row has to.
 */
#include "corveld-store/compute/cn_placement.hpp"

#include <cmath>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/infra/cluster_intent.hpp"

namespace corvel::store {

CORVEL_RECORD(CnFaultDomainProvenance::ClusterIntent, FIELD(revision), FIELD(answers_hash));
// The `source` tag inside the object picks the alternative; a tag other than `cluster_intent`
// reads as `Unknown` instead of failing the whole row.
CORVEL_UNION(CnFaultDomainProvenance, internal("source"),
             ALTERNATIVE(ClusterIntent, "cluster_intent"),
             ALTERNATIVE(Unknown, "unknown").catch_all());

// A field marked as defaulted may be missing from an older row and then reads as its initial
// value. `labels_split` depends on this: a missing value reads as false and so shows that the row
// still needs its labels moved.
CORVEL_RECORD(
    CnPlacement, exact_f32, FIELD(server_uuid),
    FIELD(reserved).defaulted().doc(
        "Operator-level flag that takes the CN out of service for placement. An operator's "
        "force-place still lands on it, since the operator then overrides the placement chain "
        "explicitly."),
    FIELD(reserved_reason).defaulted(),
    FIELD(traits).defaulted().doc(
        "Placement traits in the manner of the legacy placement rules: a request places on this "
        "CN only when the request's trait keys are exactly the keys of this map and every value "
        "matches (the placement filter `cn-traits-match`). A CN with traits is thereby reserved "
        "for the packages that name them; a request without traits goes only to a CN without "
        "traits."),
    FIELD(labels).omit_empty().no_schema_default().doc(
        "Operator labels that select a CN without reserving it, such as the NoCloud build tag "
        "`image-build=true`. Placement never filters on them."),
    FIELD(labels_split)
        .defaulted()
        .doc("True once the legacy label keys (the keys that releases from before `labels` "
             "existed stored as traits) have been moved from `traits` to `labels`. A row written "
             "before labels existed reads back false; a new row starts true, so that a trait "
             "that an operator later sets under one of those keys stays a trait."),
    FIELD(overprovision_cpu)
        .defaulted()
        .doc("Per-CN overprovisioning factor for CPU. Null means that the cluster default "
             "applies; the placement engine reads the cluster setting when it builds its "
             "placement chain, not when the row is written."),
    FIELD(overprovision_ram).defaulted(), FIELD(overprovision_disk).defaulted(),
    FIELD(fault_domain)
        .defaulted()
        .doc("Free-form operator label of the CN's fault domain, for example `rack-3`, `pdu-a` "
             "or `az-east`. Two CNs with the same `fault_domain` are co-located as far as "
             "placement is concerned."),
    FIELD(fault_domain_provenance).defaulted(),
    FIELD(pinned_silo_uuid)
        .defaulted()
        .doc("Silo pin. When set, only requests whose `silo_uuid` matches may place on this "
             "CN."),
    FIELD(pinned_tenant_uuid)
        .defaulted()
        .doc("Tenant pin. When set, only requests whose `tenant_uuid` matches may place on this "
             "CN. It requires `pinned_silo_uuid` to be null or to be the silo of the pinned "
             "tenant; the store refuses a conflicting row."),
    FIELD(cordoned).defaulted().doc(
        "Drain only: instances already on the CN keep running, and a restart still lands on the "
        "same CN, but new placements skip it."),
    FIELD(cordoned_reason).defaulted(),
    FIELD(note).defaulted().doc(
        "Operator note shown in the admin console (`adminui`). Free-form; the placement engine "
        "never reads it."),
    FIELD(reservoir_enabled).defaulted(),
    FIELD(reservoir_percent)
        .defaulted()
        .doc("Per-CN override of the reservoir floor, as a fraction of physical memory. Null "
             "inherits the cluster setting `reservoir.percent_default`. The agent on the CN, "
             "`corvelagent`, clamps the effective value to the range 0.0 to 1.0 and to the "
             "kernel's limit."),
    FIELD(sandbox).defaulted().doc(
        "Per-CN sandbox override. Each of its fields that is absent inherits its cluster "
        "setting: `sandbox.enabled_default`, `sandbox.max_per_node_default` or "
        "`sandbox.reservoir_percent_default`."),
    FIELD(updated_at)
        .doc("When the row was last updated. The store sets it on every write to "
             "the time that the caller of the write supplies."),
    FIELD(updated_by)
        .doc("Who applied the edit. The audit row of the edit carries the same value. When the "
             "activation of a cluster-intent revision writes the row, the value is "
             "\"cluster-intent:{}\" with the revision number in place of the braces."));

// Starts with no pins, overrides or reservation. `labels_split` has to be true here, or a later
// split would turn an operator's trait under a legacy key into a label.
CnPlacement CnPlacement::fresh(const Uuid& server_uuid, Time updated_at, std::string updated_by) {
  return {.server_uuid = server_uuid,
          .labels_split = true,
          .updated_at = updated_at,
          .updated_by = std::move(updated_by)};
}

// With the keys `image-build` and `zone`, where the first trait is true and the second a list,
// `image-build` becomes the label "true" and is returned, while `zone` stays a trait. The method
// does not look at `labels_split` itself, so the caller tests it first; a second run would also
// move traits set since the first.
std::vector<std::pair<std::string, std::string>> CnPlacement::split_labels(
    std::span<const std::string> keys) {
  std::vector<std::pair<std::string, std::string>> moved;
  for (const auto& key : keys) {
    auto trait = traits.find(key);
    if (trait == traits.end()) continue;
    // The text is copied out because erasing the trait below destroys the value it came from.
    std::optional<std::string> text = trait->second.match(
        [](const TraitValue::Bool& value) -> std::optional<std::string> {
          return value ? "true" : "false";
        },
        [](const TraitValue::String& value) -> std::optional<std::string> { return value; },
        [](const TraitValue::List&) -> std::optional<std::string> { return std::nullopt; });
    // A list has no single text form, so it stays a trait and goes on restricting placement.
    if (!text) continue;
    traits.erase(trait);
    // An existing label wins. If the label already says "false" and the trait was true, the label
    // stays "false", and the returned pair carries "false" too, since it is read from the map and
    // not from the trait.
    auto label = labels.try_emplace(key, std::move(*text)).first;
    moved.emplace_back(key, label->second);
  }
  // Set even when nothing moved, so that a row without legacy keys is not taken for an unsplit one
  // again.
  labels_split = true;
  return moved;
}

// Replaces whatever fault domain the row had, including one that an operator set.
void CnPlacement::apply_cluster_intent_fault_domain(std::string failure_domain,
                                                    const ClusterIntent& intent) {
  fault_domain = std::move(failure_domain);
  fault_domain_provenance = CnFaultDomainProvenance::ClusterIntent{
      .revision = intent.revision, .answers_hash = intent.answers_hash};
  // Takes the revision's import time and not the current time, so applying the same revision again
  // gives the same row. Revision 7 is recorded as "cluster-intent:7".
  updated_at = intent.imported_at;
  updated_by = fmt::format("cluster-intent:{}", intent.revision);
}

Result<> validate_cn_ram_overcommit(std::optional<float> ratio) {
  // The finite test is there for infinity, which would pass the comparison; NaN fails the
  // comparison anyway. Exactly 1.0, which means no overcommit, is accepted, and 0.99 is refused.
  if (!ratio || (std::isfinite(*ratio) && *ratio >= 1.0f)) return {};
  return conflict("RAM overcommit must be finite and at least 1.0, or null to inherit the default");
}

Result<> check_placement_pins(const CnPlacement& placement,
                              const std::optional<Uuid>& tenant_silo) {
  // One pin alone cannot contradict the other, so `tenant_silo` is consulted only when both are
  // set.
  if (!placement.pinned_tenant_uuid || !placement.pinned_silo_uuid) return {};
  auto pin_conflict = [](std::string text) {
    return Error::of(StoreError{StoreError::PinConflict{std::move(text)}});
  };
  const Uuid& tenant = *placement.pinned_tenant_uuid;
  // Has to come before the comparison, which dereferences `tenant_silo`.
  if (!tenant_silo) return pin_conflict(fmt::format("pinned tenant {} not found", tenant));
  if (*tenant_silo != *placement.pinned_silo_uuid) {
    return pin_conflict(fmt::format("pinned tenant {} lives in silo {} but pinned silo is {}",
                                    tenant, *tenant_silo, *placement.pinned_silo_uuid));
  }
  return {};
}

}  // namespace corvel::store
