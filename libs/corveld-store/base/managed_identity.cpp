/*
 * Describes the identity stamped into a managed instance and lays it out as metadata entries. The
 * tag is only copied here: it has to be computed beforehand over the same three ids, because a
 * later check recomputes it from the ids that the instance reports.
 */
#include "corveld-store/base/managed_identity.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(ManagedIdentity,
              doc("The identity of a managed instance, stamped into its internal metadata. On a "
                  "later status report the classifier reads these four fields out of the "
                  "report's `internal_metadata`, recomputes the HMAC from the reported triple and "
                  "compares in constant time; a mismatch or a missing tag means the metadata was "
                  "tampered with inside the zone through `kiplo-put` or copied from another "
                  "deployment, and the zone is quarantined as `StaleFingerprint` rather than "
                  "treated as managed."),
              FIELD(instance_id), FIELD(tenant_id), FIELD(project_id),
              FIELD(identity_hmac)
                  .doc("Lowercase hex of HMAC-SHA256 over the canonical (`instance_id`, "
                       "`tenant_id`, `project_id`) triple, signed with the per-deployment "
                       "`IdentityHmac` system key."));

// If a key is set at both tenant and project scope, an instance in that project sees the project's
// value, unless the instance sets the key itself.
CORVEL_ENUM(MetaScope,
            doc("The scope a metadata entry is attached to. An instance's view merges the four "
                "with silo < tenant < project < instance precedence, the most specific winning; "
                "the lowercase form is the {scope} of the /v1/meta/{scope}/... routes."),
            MEMBER(Silo, "silo"), MEMBER(Tenant, "tenant"), MEMBER(Project, "project"),
            MEMBER(Instance, "instance"));

std::array<std::pair<std::string, std::string>, 4> as_internal_metadata(
    const ManagedIdentity& identity) {
  // These keys are a contract with the reader of status reports. Renaming one would leave running
  // instances without the entry that the reader looks for, and a missing tag leads to quarantine.
  // The extra pair of braces opens the built-in array inside std::array.
  return {{{"corveld:instance_id", identity.instance_id.to_string()},
           {"corveld:tenant_id", identity.tenant_id.to_string()},
           {"corveld:project_id", identity.project_id.to_string()},
           {"corveld:identity_hmac", identity.identity_hmac}}};
}

}  // namespace corvel::store
