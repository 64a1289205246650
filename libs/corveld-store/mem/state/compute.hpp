// The stored state of compute nodes, instances, images, packages, disks and migrations. Each field
// belongs to the operations that read or write it.
#pragma once

#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

struct ComputeArea {
  ComputeArea() = default;
  explicit ComputeArea(MapSeeds& seeds)
      : packages(seeds), instances(seeds), cn_placements(seeds.map<decltype(cn_placements)>()) {}

  /// Every version of every silo's packages, by id; a new version is a new record.
  Table<Package> packages;

  PagedTable<Instance> instances;

  /// Each compute node's placement attributes, by its server uuid.
  HashMap<Uuid, CnPlacement> cn_placements;

  bool operator==(const ComputeArea&) const = default;
  CORVEL_AREA_TABLES(packages, instances)
};

}  // namespace corvel::store::mem
