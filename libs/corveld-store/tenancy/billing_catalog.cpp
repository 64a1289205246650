/*
 * Gives the record library the descriptions of the billing catalog types: the text of each enum
 * value, the fields of each record, and their documentation. There is no logic here. In a
 * manifest, a price names a product, a product names a metric and a metric names a dimension, all
 * by local key. The binding records then carry those keys over to the billing service's
 * identifiers, and the state record keeps the binding beside the last attempt.
 */
#include "corveld-store/tenancy/billing_catalog.hpp"

#include "corvel-record/table.hpp"

namespace corvel::store {

CORVEL_ENUM(
    BillingMeteringDimension,
    doc("The quantities the usage exporter can produce. They are part of the durable manifest "
        "contract, so that values added in future fail validation rather than being taken for a "
        "known quantity."),
    MEMBER(InstanceHours, "instance_hours"), MEMBER(VcpuHours, "vcpu_hours"),
    MEMBER(RamGibHours, "ram_gib_hours"),
    MEMBER(DiskGibHours, "disk_gib_hours")
        .doc("Retired. A catalog may keep a metric already bound to it, but may not bind a new "
             "one."),
    MEMBER(ObjectStorageGibHours, "object_storage_gib_hours"),
    MEMBER(FilesystemGibHours, "filesystem_gib_hours"),
    MEMBER(LocalDiskGibHours, "local_disk_gib_hours"),
    MEMBER(ReplicatedStandardDiskGibHours, "replicated_standard_disk_gib_hours"),
    MEMBER(ReplicatedPerformanceDiskGibHours, "replicated_performance_disk_gib_hours"),
    MEMBER(Unknown, "unknown").catch_all());

// The header initialises a plan's status to `Unknown`, so a status that nobody set is not mistaken
// for `Draft` or `Active`.
CORVEL_ENUM(BillingCatalogPlanStatus, MEMBER(Draft, "draft"), MEMBER(Active, "active"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(BillingCatalogSubscriptionDefaults,
              doc("Defaults the control plane supplies when it creates a subscription to this "
                  "plan. They are local subscription policy, not part of the remote plan itself."),
              FIELD(charge_automatically));

CORVEL_RECORD(BillingCatalogProductFamilyManifest, FIELD(key), FIELD(name));

// The dimension says which quantity is measured, while the event code is a separate text that the
// binding also retains.
CORVEL_RECORD(BillingCatalogMetricManifest, FIELD(key), FIELD(dimension), FIELD(name),
              FIELD(description), FIELD(event_code));

CORVEL_RECORD(BillingCatalogProductManifest, FIELD(key), FIELD(name), FIELD(description),
              FIELD(metric).doc("Local symbolic key of the metric backing this usage product."));

// A rate such as "0.10" has no exact binary floating-point form, but as text it keeps every digit,
// the final zero included.
CORVEL_RECORD(BillingCatalogPriceManifest,
              FIELD(product).doc("Local symbolic key of the product priced by this component."),
              FIELD(rate).doc("Non-negative decimal price per unit, encoded as a string to avoid "
                              "floating-point changes in a commercial contract."));

CORVEL_RECORD(BillingCatalogPlanManifest, FIELD(key), FIELD(name), FIELD(description),
              FIELD(currency), FIELD(status), FIELD(subscription_defaults), FIELD(prices));

// Metrics and products are lists here, so the type itself does not rule out a repeated key. The
// product family and the plan are single members, one of each per manifest.
CORVEL_RECORD(BillingCatalogManifest,
              doc("The versioned, provider-neutral desired billing catalog supplied by an "
                  "operator. It is not persisted: only the bindings needed to export usage and to "
                  "reconcile a later revision are retained."),
              FIELD(schema_version), FIELD(product_family), FIELD(metrics), FIELD(products),
              FIELD(plan));

CORVEL_RECORD(BillingCatalogResourceBinding, FIELD(external_id));

// Repeats the event code and dimension of the manifest's metric, because the manifest is not there
// to look them up in later.
CORVEL_RECORD(BillingCatalogMetricBinding, FIELD(external_id), FIELD(event_code), FIELD(dimension));

// Two fields cope with older data in different ways. An absent key becomes an empty string, while
// absent subscription defaults stay unset, which is distinct from defaults that are present with
// `charge_automatically` false.
CORVEL_RECORD(
    BillingCatalogPlanBinding,
    FIELD(key).defaulted().doc("The symbolic plan key from the applied manifest. Older "
                               "retained bindings read with an empty key and must be "
                               "refreshed before operator-facing commands can select them."),
    FIELD(external_id), FIELD(version), FIELD(version_id),
    FIELD(subscription_defaults)
        .doc("The applied subscription policy. Older bindings omit it and keep the billing "
             "provider's default behaviour."));

// Metrics and products are maps from the manifest's local key, so each key has exactly one
// binding. The digest identifies the manifest that was applied without keeping its content.
CORVEL_RECORD(BillingCatalogBinding,
              doc("Minimal successful reconciliation state retained for one silo."),
              FIELD(schema_version), FIELD(manifest_digest), FIELD(product_family), FIELD(metrics),
              FIELD(products), FIELD(plan), FIELD(applied_at));

CORVEL_RECORD(BillingCatalogSyncAttempt, FIELD(attempted_at), FIELD(succeeded), FIELD(error));

// The binding is optional, so a silo whose attempts have all failed can still record the last of
// them. A binding beside a failed `last_sync` is therefore a normal state.
CORVEL_RECORD(BillingCatalogState,
              doc("Per-silo catalog state. A failed attempt updates only `last_sync`; the "
                  "preceding successful binding remains usable by the usage exporter."),
              FIELD(binding), FIELD(last_sync));

// The count is a `uint64_t` in the header; the explicit format sets what the schema calls it.
CORVEL_RECORD(BillingProviderStateReset,
              doc("Result of atomically forgetting one silo's provider-specific billing "
                  "identifiers. Connection and usage-export state are absent because a reset "
                  "never changes either."),
              FIELD(catalog_cleared), FIELD(tenant_bindings_cleared).format("uint"),
              FIELD(previous_manifest_digest));

}  // namespace corvel::store
