/*
 * Describes how VM states, reports and adoptability map to JSON, and turns a node's status
 * document into reports. The descriptions drive the reading: parsing hands each candidate under
 * `vms` to the record reader, and a report that was read can then yield its identity stamp from
 * its internal metadata.
 */
#include "corveld-store/compute/vm_report.hpp"

#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(VmState, MEMBER(Running, "running"), MEMBER(Stopped, "stopped"),
            MEMBER(Provisioning, "provisioning"), MEMBER(Receiving, "receiving"),
            MEMBER(Sending, "sending"), MEMBER(Configured, "configured"),
            MEMBER(Incomplete, "incomplete"), MEMBER(Failed, "failed"),
            MEMBER(Installed, "installed"), MEMBER(Destroyed, "destroyed"),
            MEMBER(Unknown, "unknown").catch_all());

// A report needs just its uuid; the other fields may be absent, but one that is present with a
// wrong type fails the whole report.
CORVEL_RECORD(VmReport,
              doc("One VM as reported by `corvelagent`'s status collector; it mirrors the per-VM "
                  "object inside `Cn.last_status[\"vms\"][uuid]`."),
              FIELD(uuid), FIELD(alias).defaulted(), FIELD(brand).defaulted(),
              FIELD(state).defaulted(), FIELD(zone_state).defaulted(),
              FIELD(max_physical_memory).defaulted(), FIELD(quota).defaulted(),
              FIELD(cpu_cap).defaulted(), FIELD(owner_uuid).defaulted(),
              FIELD(last_modified).defaulted(), FIELD(internal_metadata).defaulted(),
              FIELD(nics).defaulted());

CORVEL_RECORD(AdoptableState::No, FIELD(reason));
CORVEL_UNION(AdoptableState,
             ALTERNATIVE(Unevaluated, "unevaluated")
                 .doc("Adoption has not yet been evaluated for this zone."),
             ALTERNATIVE(Yes, "yes"),
             ALTERNATIVE(No, "no").doc("The zone cannot be adopted. Carries one object with a "
                                       "single required string member `reason`, text meant for "
                                       "an operator to read."));

std::optional<ManagedIdentity> VmReport::extract_managed_identity() const {
  // Gives a pointer into the metadata map, or null for a missing key, so nothing is copied until
  // the identity is built.
  auto value_of = [&](const char* key) -> const std::string* {
    auto entry = internal_metadata.find(key);
    return entry == internal_metadata.end() ? nullptr : &entry->second;
  };
  const auto* instance = value_of("corveld:instance_id");
  const auto* tenant = value_of("corveld:tenant_id");
  const auto* project = value_of("corveld:project_id");
  const auto* hmac = value_of("corveld:identity_hmac");
  // The hmac is checked for presence alone and passed on as text; the three ids must also parse.
  if (!instance || !tenant || !project || !hmac || hmac->empty()) return std::nullopt;
  auto instance_id = Uuid::parse(*instance);
  auto tenant_id = Uuid::parse(*tenant);
  auto project_id = Uuid::parse(*project);
  if (!instance_id || !tenant_id || !project_id) return std::nullopt;
  return ManagedIdentity{*instance_id, *tenant_id, *project_id, *hmac};
}

std::vector<VmReport> parse_vm_reports(const record::Value& status) {
  const auto* vms = status.is_object() ? status.find("vms") : nullptr;
  if (!vms || !vms->is_object()) return {};
  std::vector<VmReport> reports;
  for (const auto& [key, value] : *vms->as_object()) {
    // Arrays are let through because a record can also be read by position, as in `["<uuid>"]`.
    if (!value.is_object() && !value.is_array()) continue;
    // A member that fails to read is dropped without an error, so one bad entry does not cost the
    // node its other reports.
    if (auto report = record::from_value<VmReport>(value)) reports.push_back(std::move(*report));
  }
  return reports;
}

}  // namespace corvel::store
