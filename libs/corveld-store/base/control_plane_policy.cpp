/*
 * Registers the two fields of the policy record, with their documentation texts, through the
 * record macros. The struct itself, with its default of FaultTolerance::None and its equality,
 * stands in the header, so the field names here must match its members.
 */
#include "corveld-store/base/control_plane_policy.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_RECORD(ControlPlanePolicy,
              doc("The cluster's one declaration of how many node losses the control plane must "
                  "survive. It is a single dedicated record, not a settings key: it has its own "
                  "endpoints and audit trail, and answers-driven setup writes it together with the "
                  "first cluster intent."),
              FIELD(fault_tolerance)
                  .doc("The declared failure-tolerance target, from which the seat count and the "
                       "FoundationDB mechanism derive."),
              FIELD(updated_at).doc("When the record was last written (server-stamped)."));

}  // namespace corvel::store
