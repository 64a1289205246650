// The stored state of compute nodes, instances, images, packages, disks and migrations. Each field
// belongs to the operations that read or write it.
#pragma once

#include <vector>

#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

// Instances, their disks and their migrations.
struct Instances : PagedTable<Instance> {
  using Table::Table;
  Many<Uuid> instances_by_image{[](const Instance& i) { return i.image_id; }};
  Many<Uuid> instances_by_cn{[](const Instance& i) { return i.host_cn_uuid; }};
  CORVEL_TABLE_INDEXES(instances_by_image, instances_by_cn)
};

struct Disks : Table<Disk> {
  using Table::Table;
  Many<Uuid> disks_by_instance{[](const Disk& d) { return d.instance_id; }};
  CORVEL_TABLE_INDEXES(disks_by_instance)
};

struct Migrations : PagedTable<MigrationRecord> {
  using Table::Table;
  Many<Uuid> migrations_by_instance{[](const MigrationRecord& m) { return m.instance_id; }};
  CORVEL_TABLE_INDEXES(migrations_by_instance)
};

struct ComputeArea {
  ComputeArea() = default;
  explicit ComputeArea(MapSeeds& seeds)
      : packages(seeds),
        instances(seeds),
        disks(seeds),
        migrations(seeds),
        active_migration_by_instance(seeds.map<decltype(active_migration_by_instance)>()),
        migration_progress(seeds.map<decltype(migration_progress)>()) {}

  /// Every version of every silo's packages, by id; a new version is a new record.
  Table<Package> packages;

  // Instances, their disks and their migrations.
  Instances instances;
  Disks disks;
  /// Every migration ever created; none is removed.
  Migrations migrations;
  /// The one active migration of an instance. Taken when a migration is created, released when a
  /// write of that migration makes it terminal; readers still test the record's state.
  HashMap<Uuid, Uuid> active_migration_by_instance;
  /// Each migration's progress events in append order; none until its first.
  HashMap<Uuid, std::vector<MigrationProgressEvent>> migration_progress;

  bool operator==(const ComputeArea&) const = default;
  CORVEL_AREA_TABLES(packages, instances, disks, migrations)
};

}  // namespace corvel::store::mem
