/*
 * Ties the outcomes of applying a plan to the strings that stand for them in records.
 */
#include "corveld-store/storage/apply_disposition.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Unknown is the catch-all, so a spelling outside the other seven still has a member to land in.
CORVEL_ENUM(DorvadApplyDisposition, doc("Outcome of applying one declarative Dorvad TOML plan."),
            MEMBER(Created, "created"), MEMBER(Idempotent, "idempotent"),
            MEMBER(EndpointUpdated, "endpoint_updated"),
            MEMBER(FdbHaPolicyUpgraded, "fdb_ha_policy_upgraded"),
            MEMBER(ReconfigurationStarted, "reconfiguration_started"),
            MEMBER(ReconfigurationObserved, "reconfiguration_observed"),
            MEMBER(ReconfigurationResumed, "reconfiguration_resumed"),
            MEMBER(Unknown, "unknown").catch_all());

}  // namespace corvel::store
