/*
 * Fixes the names under which node states travel; renaming one breaks the exchange with peers that
 * still use the old name.
 */
#include "dorva-common/storage_node.hpp"

#include "corvel-record/table.hpp"

namespace corvel::dorva {

CORVEL_ENUM(NodeAdminState, MEMBER(Active, "active"), MEMBER(Draining, "draining"),
            MEMBER(Decommissioned, "decommissioned"));

// Draining and decommissioned are spelled as in `NodeAdminState`, so the text alone does not tell
// which of the two enums it came from.
CORVEL_ENUM(NodeStatus, MEMBER(Up, "up"), MEMBER(Down, "down"), MEMBER(Draining, "draining"),
            MEMBER(Decommissioned, "decommissioned"));

CORVEL_ENUM(StorageReadinessCode, MEMBER(Ready, "ready"),
            MEMBER(StoragePathUnavailable, "storage-path-unavailable"),
            MEMBER(CapacityCritical, "capacity-critical"), MEMBER(Draining, "draining"),
            MEMBER(ClockSkew, "clock-skew"));

CORVEL_RECORD(NodeCapabilities, FIELD(features).defaulted());

}  // namespace corvel::dorva
