/*
 * Registers the two series structs with the record layer, pairing each member with the text that
 * documents it.
 */
#include "corveld-metrics/series.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metrics {

CORVEL_RECORD(SeriesPoint,
              doc("One sample on a series. Modeled as a struct rather than a tuple because OpenAPI "
                  "v3.0 (which the OpenAPI manager emits) does not support fixed-position tuple "
                  "arrays -- they degrade to `array<oneOf>` and lose the column meaning."),
              FIELD(timestamp), FIELD(value));

// Order and alignment are stated here but not checked. Code that fills `points` has to keep both,
// since `fold_fleet` adds series position by position without comparing timestamps.
CORVEL_RECORD(
    SeriesPoints,
    doc("One named series of `(timestamp, value)` pairs. Timestamps are bucket-start-aligned; "
        "values for cumulative datums are deltas over the bucket interval."),
    FIELD(name).doc("Series label (e.g. `user`, `system`). Empty when the schema has no `series` "
                    "identity field."),
    FIELD(points).doc("Bucket-aligned points in chronological order. Counters return per-bucket "
                      "deltas; gauges return the bucket's last value."));

}  // namespace corvel::metrics
