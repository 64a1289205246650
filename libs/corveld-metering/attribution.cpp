/*
 * Ties each attribution source to its text form, with `Unknown` as the catch-all, distinct from
 * `Unresolved`, which is a recorded outcome.
 */
#include "corveld-metering/attribution.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metering {

CORVEL_ENUM(MeteringAttributionSource,
            doc("Whether a stored run's silo was resolved during ingestion."),
            MEMBER(ResolvedAtIngest, "resolved_at_ingest"), MEMBER(Unresolved, "unresolved"),
            MEMBER(Unknown, "unknown").catch_all());

}  // namespace corvel::metering
