/*
 * Binds the enumerators of metering queries and of answer statuses to their wire values and
 * descriptions. Because each table ends in a catch-all, reading an unfamiliar word does not fail,
 * and code that receives `Unknown` has to decide for itself what to do with it.
 */
#include "corveld-metering/query.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_ENUM(MeteringUsageScope, doc("Requested usage hierarchy."),
            MEMBER(Dc, "dc").doc("The whole data center."), MEMBER(Silo, "silo").doc("Per silo."),
            MEMBER(Tenant, "tenant").doc("Per tenant."),
            MEMBER(Project, "project").doc("Per project."),
            MEMBER(Instance, "instance").doc("Per instance."),
            MEMBER(Unknown, "unknown").catch_all());

// Has no project or instance member, so the word "project", valid in the table above, reads here
// as `Unknown`.
CORVEL_ENUM(StorageMeteringUsageScope, doc("Requested hierarchy for logical object-storage usage."),
            MEMBER(Dc, "dc").doc("The whole data center."), MEMBER(Silo, "silo").doc("Per silo."),
            MEMBER(Tenant, "tenant").doc("Per tenant."), MEMBER(Unknown, "unknown").catch_all());

CORVEL_ENUM(MeteringGroupBy, doc("Supported grouping for usage results."),
            MEMBER(None, "none").doc("One result per scope over the whole window."),
            MEMBER(Hour, "hour").doc("One result per scope and hour."),
            MEMBER(Day, "day").doc("One result per scope and day."),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_ENUM(MeteringStateFilter, doc("Optional observed-state filter."),
            MEMBER(Running, "running").doc("Only time observed in the running state."),
            MEMBER(Stopped, "stopped").doc("Only time observed in the stopped state."),
            MEMBER(Other, "other").doc("Only time observed in any other state."),
            MEMBER(Unknown, "unknown").catch_all());

// `coverage_of` sets complete, incomplete, missing or not enabled; a conflict belongs to usage
// rows whose minutes several CNs claim.
CORVEL_ENUM(MeteringEvidenceStatus, doc("Evidence completeness for operator-facing results."),
            MEMBER(Complete, "complete"), MEMBER(Incomplete, "incomplete"),
            MEMBER(Missing, "missing"), MEMBER(Conflict, "conflict"),
            MEMBER(NotEnabled, "not_enabled"), MEMBER(Unknown, "unknown").catch_all());

// `Unknown` has two sources, an unfamiliar wire value and a CN without files, and a reader cannot
// tell them apart.
CORVEL_ENUM(MeteringDeliveryStatus,
            doc("Delivery timing/outcome, kept separate from evidence completeness."),
            MEMBER(OnTime, "on_time"), MEMBER(Late, "late"), MEMBER(Pending, "pending"),
            MEMBER(Rejected, "rejected"), MEMBER(Unknown, "unknown").catch_all());

}  // namespace corvel::metering
