/*
 * Describes to the record layer the per-node snapshot that nests a node's record with its related
 * rows.
 */
#include "corveld-store/compute/cn_pick_snapshot.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

// Capacity and load summary can be absent independently, so a reader tests each one; the placement
// row is there in either case.
CORVEL_RECORD(CnPickSnapshot,
              doc("Everything the placement engine needs about one compute node, read in one "
                  "consistent look of the store; built on each read, never stored."),
              FIELD(cn), FIELD(capacity).doc("Absent while the node has reported none."),
              FIELD(placement).doc("The stored row, or a fresh one when the node has none."),
              FIELD(reservations).doc("The capacity held on the node for placements in flight."),
              FIELD(load_summary), FIELD(instances).doc("Every instance the node hosts."),
              FIELD(taken_at).doc("When the look was taken."));

}  // namespace corvel::store
