// The stored state of the object-storage and file-storage deployments and the block-storage
// steps. Each field belongs to the operations that read or write it.
#pragma once

#include <cstdint>

#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"

namespace corvel::store::mem {

/// Object-storage deployments by id, each name held by one.
struct DorvadDeployments : PagedTable<DorvadDeployment> {
  using Table::Table;
  Unique<std::string> dorvad_deployment_names{
      [](const DorvadDeployment& d) { return d.name; },
      [](const DorvadDeployment& d) { return dorvad_name_in_use(d); }};
  CORVEL_TABLE_INDEXES(dorvad_deployment_names)
};

struct StorageArea {
  StorageArea() = default;
  explicit StorageArea(MapSeeds& seeds) : dorvad_deployments(seeds) {}

  DorvadDeployments dorvad_deployments;

  /// The `seq` of the last appended peer move; 0 before the first.
  uint64_t peer_move_seq = 0;

  bool operator==(const StorageArea&) const = default;
  CORVEL_AREA_TABLES(dorvad_deployments)
};

}  // namespace corvel::store::mem
