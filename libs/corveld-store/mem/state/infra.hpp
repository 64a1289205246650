// The stored state of the control plane's own zones, its FoundationDB cluster, certificates and
// the storage clusters that register with it. Each field belongs to the operations that read or
// write it.
#pragma once

#include <optional>
#include <string>

#include "corveld-store/infra/infra_zone.hpp"
#include "corveld-store/infra/opaque_records.hpp"
#include "corveld-store/infra/storage_cluster.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

/// Infra zones by id; a destroyed zone stays, and frees its alias.
struct InfraZones : PagedTable<InfraZone> {
  using Table::Table;

  Unique<std::string> infra_zone_by_alias{[](const InfraZone& zone) { return held_alias(zone); },
                                          [](const InfraZone& zone) { return alias_in_use(zone); }};
  CORVEL_TABLE_INDEXES(infra_zone_by_alias)
};

/// Registered storage clusters by id, each name held by one.
struct StorageClusters : PagedTable<StorageCluster> {
  using Table::Table;
  Unique<std::string> storage_cluster_names{
      [](const StorageCluster& c) { return c.shown.name; },
      [](const StorageCluster& c) { return storage_cluster_name_in_use(c); }};
  CORVEL_TABLE_INDEXES(storage_cluster_names)
};

struct InfraArea {
  InfraArea() = default;
  explicit InfraArea(MapSeeds& seeds) : infra_zones(seeds), storage_clusters(seeds) {}

  InfraZones infra_zones;
  StorageClusters storage_clusters;
  /// Where built images go; empty until it is first set.
  std::optional<ImageObjectStore> image_object_store;

  bool operator==(const InfraArea&) const = default;
  CORVEL_AREA_TABLES(infra_zones, storage_clusters)
};

}  // namespace corvel::store::mem
