/*
 * Gives the record layer the written names of the tolerance levels and the fields of a compute
 * node's assignment.
 */
#include "corveld-store/base/fault_tolerance.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// The documented seat counts follow 2n + 1 for n lost nodes, so that a majority remains: 3 seats
// less 1 leave 2, and 5 less 2 leave 3.
CORVEL_ENUM(
    FaultTolerance,
    doc("The failure tolerance asked of the control plane; the seat count and the "
        "FoundationDB mechanism derive from it."),
    MEMBER(None, "none").doc("No tolerance required; a labeled below-policy state is fine."),
    MEMBER(OneNode, "one-node").doc("Survive the loss of any one node (3 seats)."),
    MEMBER(TwoNode, "two-node").doc("Survive the loss of any two nodes (5 seats)."),
    MEMBER(Unknown, "unknown")
        .catch_all()
        .doc("Forward-compatibility catch-all. The reconciler treats an unknown tolerance "
             "as \"do nothing\" rather than guessing."));

CORVEL_RECORD(CnFaultDomainAssignment, doc("One compute node's failure domain."),
              FIELD(server_uuid).doc("The compute node's server uuid."),
              FIELD(failure_domain).doc("The failure domain it stands in."));

}  // namespace corvel::store
