// The billing catalog an operator wants a silo to have at the billing service (the manifest,
// supplied whole to every validate, plan and apply and never kept), and what the control plane
// retains per silo after a reconciliation: the bindings from the manifest's local keys to the
// service's identifiers, and the last attempt.
//
// Rates are decimal texts, never numbers, so that no conversion can change an amount of a
// commercial contract.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// The quantities the usage exporter can produce. `DiskGibHours` is retired: a catalog may keep a
/// metric already bound to it but may not bind a new one.
enum class BillingMeteringDimension {
  InstanceHours,
  VcpuHours,
  RamGibHours,
  DiskGibHours,
  ObjectStorageGibHours,
  FilesystemGibHours,
  LocalDiskGibHours,
  ReplicatedStandardDiskGibHours,
  ReplicatedPerformanceDiskGibHours,
  Unknown
};
CORVEL_DESCRIBED_ENUM(BillingMeteringDimension);

enum class BillingCatalogPlanStatus { Draft, Active, Unknown };
CORVEL_DESCRIBED_ENUM(BillingCatalogPlanStatus);

struct BillingCatalogSubscriptionDefaults {
  bool charge_automatically = false;
  CORVEL_DESCRIBED;
};

struct BillingCatalogProductFamilyManifest {
  std::string key;
  std::string name;
  CORVEL_DESCRIBED;
};

struct BillingCatalogMetricManifest {
  std::string key;
  BillingMeteringDimension dimension = BillingMeteringDimension::Unknown;
  std::string name;
  std::optional<std::string> description;
  std::string event_code;
  CORVEL_DESCRIBED;
};

struct BillingCatalogProductManifest {
  std::string key;
  std::string name;
  std::optional<std::string> description;
  std::string metric;  ///< the key of one of the manifest's metrics
  CORVEL_DESCRIBED;
};

struct BillingCatalogPriceManifest {
  std::string product;  ///< the key of one of the manifest's products
  std::string rate;     ///< a non-negative decimal per unit, in the plan's currency
  CORVEL_DESCRIBED;
};

struct BillingCatalogPlanManifest {
  std::string key;
  std::string name;
  std::optional<std::string> description;
  std::string currency;
  BillingCatalogPlanStatus status = BillingCatalogPlanStatus::Unknown;
  std::optional<BillingCatalogSubscriptionDefaults> subscription_defaults;
  std::vector<BillingCatalogPriceManifest> prices;
  CORVEL_DESCRIBED;
};

struct BillingCatalogManifest {
  uint32_t schema_version = 0;
  BillingCatalogProductFamilyManifest product_family;
  std::vector<BillingCatalogMetricManifest> metrics;
  std::vector<BillingCatalogProductManifest> products;
  BillingCatalogPlanManifest plan;
  CORVEL_DESCRIBED;
};

struct BillingCatalogResourceBinding {
  std::string external_id;
  CORVEL_DESCRIBED;
};

struct BillingCatalogMetricBinding {
  std::string external_id;
  std::string event_code;
  BillingMeteringDimension dimension = BillingMeteringDimension::Unknown;
  CORVEL_DESCRIBED;
};

struct BillingCatalogPlanBinding {
  std::string key;  ///< empty on bindings retained before plans had keys
  std::string external_id;
  int32_t version = 0;
  std::string version_id;
  std::optional<BillingCatalogSubscriptionDefaults> subscription_defaults;
  CORVEL_DESCRIBED;
};

struct BillingCatalogBinding {
  uint32_t schema_version = 0;
  std::string manifest_digest;
  BillingCatalogResourceBinding product_family;
  std::map<std::string, BillingCatalogMetricBinding> metrics;
  std::map<std::string, BillingCatalogResourceBinding> products;
  BillingCatalogPlanBinding plan;
  Time applied_at;
  CORVEL_DESCRIBED;
};

struct BillingCatalogSyncAttempt {
  Time attempted_at;
  bool succeeded = false;
  std::optional<std::string> error;
  CORVEL_DESCRIBED;
};

/// A failed attempt changes only `last_sync`; the binding of the last success stays usable.
struct BillingCatalogState {
  std::optional<BillingCatalogBinding> binding;
  BillingCatalogSyncAttempt last_sync;
  CORVEL_DESCRIBED;
};

struct BillingProviderStateReset {
  bool catalog_cleared = false;
  uint64_t tenant_bindings_cleared = 0;
  std::optional<std::string> previous_manifest_digest;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
