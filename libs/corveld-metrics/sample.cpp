/*
 * Describes the sample types for the record layer and converts a datum to the double that
 * bucketing works with. The field tables pair members with documentation text, and the union gives
 * each datum variant its own word. A variant is more than a storage type: it decides whether range
 * queries report deltas or values.
 */
#include "corveld-metrics/sample.hpp"

#include "corvel-record/table.hpp"

namespace corvel::metrics {

// The generic lambda serves both integer variants. Above 2^53 neighbouring integers can merge:
// 9007199254740993 becomes 9007199254740992, so small deltas between very large counters lose
// precision.
double Datum::as_double() const {
  return match([](const GaugeF64& gauge) { return gauge.value; },
               [](const auto& integer) { return static_cast<double>(integer.value); });
}

CORVEL_NEWTYPE(SchemaName, value);

// The ring store builds its series key from all of these fields. A field added here has to be
// added to that key and its hash as well, or samples that differ only in it would share one queue.
CORVEL_RECORD(
    SampleIdentity, omit_absent, FIELD(cn_id).doc("CN that produced the sample."),
    FIELD(tenant_id).doc("Tenant the resource belongs to. `None` for host-only metrics "
                         "(e.g. fleet-wide CN samples)."),
    FIELD(project_id).doc("Project under that tenant."),
    FIELD(instance_id).doc("Instance (VM) UUID for VM-scoped samples."),
    FIELD(series).doc("Series label inside the schema (e.g. CPU mode, NIC name). "
                      "Cardinality stays bounded because each schema fixes its allowed "
                      "values."),
    FIELD(device).doc("Device or pool label for storage samples (e.g. `c1t2d0`, a pool name). Kept "
                      "distinct from `series` so a storage schema can carry both a device *and* a "
                      "sub-metric (device `c1t2d0`, series `write_lat`). `None` for non-storage "
                      "schemas. Cardinality is the CN's disk/pool count -- bounded."));

// A value that can fall belongs in a gauge, since bucketing reports a falling counter as 0.
CORVEL_RECORD(Datum::CumulativeU64,
              doc("Monotonic counter. Range queries return per-bucket deltas."), FIELD(value));
CORVEL_RECORD(Datum::GaugeF64, doc("Instantaneous gauge."), FIELD(value));
CORVEL_RECORD(Datum::GaugeU64, doc("Instantaneous gauge, integer-typed."), FIELD(value));

CORVEL_UNION(Datum, internal("kind"),
             doc("Single-value datum. Schemas state which variant they emit; storage backends "
                 "route each variant to the right physical table."),
             ALTERNATIVE(CumulativeU64, "cumulative_u64"), ALTERNATIVE(GaugeF64, "gauge_f64"),
             ALTERNATIVE(GaugeU64, "gauge_u64"));

CORVEL_RECORD(Sample,
              doc("A single measurement at a single point in time, addressed by the `(schema, "
                  "identity)` tuple."),
              FIELD(schema).doc("Schema name (e.g. `corvel.cpu_per_zone`)."),
              FIELD(identity).doc("Identity fields (CN, tenant, project, instance, series label)."),
              FIELD(timestamp).doc("Wall-clock time the sample was taken."),
              FIELD(datum).doc("The measured value."));

CORVEL_RECORD(SampleBatch, FIELD(samples));

}  // namespace corvel::metrics
