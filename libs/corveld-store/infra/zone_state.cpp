/*
 * Ties the lifecycle states and the provenance of an infra zone to their wire names. It holds the
 * names and their documentation only; the order of states is a rule that code changing a record
 * has to keep.
 */
#include "corveld-store/infra/zone_state.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Unknown does not keep the text it was read from, unlike a free name in InfraZoneKind. Writing
// back a state that was read as Unknown would therefore lose the newer version's value.
CORVEL_ENUM(
    InfraZoneState,
    doc("Lifecycle of an `InfraZone` record, forward-only after `Active`. `Retiring` and "
        "`Destroyed` belong to the decommission path; a register that updates an existing record "
        "must never bring a zone back from them."),
    MEMBER(Provisioning, "provisioning")
        .doc("The record is created ahead of the zone: the zone-growth path writes it before it "
             "enqueues the provision job."),
    MEMBER(Active, "active").doc("Zone exists and is expected to be serving."),
    MEMBER(Retiring, "retiring")
        .doc("Decommission is in progress: membership has been moved off and data is draining."),
    MEMBER(Destroyed, "destroyed")
        .doc("Decommission complete. Terminal; a zone uuid is never reused."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("Forward-compat decode of a state this version doesn't know Never a legal write "
             "value; no transition touches it."));

CORVEL_ENUM(InfraZoneProvenance, MEMBER(Genesis, "genesis"), MEMBER(ControlPlane, "control_plane"),
            MEMBER(Unknown, "unknown")
                .catch_all()
                .doc("Forward-compat decode of a provenance this version doesn't know. Never a "
                     "legal write value."));

}  // namespace corvel::store
