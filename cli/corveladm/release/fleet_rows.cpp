/*
 * Lists the fields of both table rows for the record library, in the order of their declaration.
 */
#include "corveladm/release/fleet_rows.hpp"

#include "corvel-record/table.hpp"

namespace corveladm::release {

CORVEL_RECORD(PlanRow, FIELD(component), FIELD(location), FIELD(now), FIELD(target), FIELD(impact));
CORVEL_RECORD(ResultRow, FIELD(node), FIELD(agent), FIELD(online), FIELD(seen), FIELD(result));

}  // namespace corveladm::release
