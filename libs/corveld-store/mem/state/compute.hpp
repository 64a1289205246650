// The stored state of compute nodes, instances, images, packages, disks and migrations. Each field
// belongs to the operations that read or write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/affinity.hpp"
#include "corveld-store/compute/boot_policy.hpp"
#include "corveld-store/compute/boot_record.hpp"
#include "corveld-store/compute/cn.hpp"
#include "corveld-store/compute/cn_capacity.hpp"
#include "corveld-store/compute/cn_load_summary.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/cn_reservation.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/enrolment_windows.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/image_catalog.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/legacy_vm.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"

namespace corvel::store::mem {

// Images and packages.

/// (owner, name) of an owned image; (silo, family name) of a package.
using OwnerName = std::pair<Uuid, std::string>;
/// (silo, family name, version) of one package version.
using PackageVersionKey = std::tuple<Uuid, std::string, uint32_t>;

/// The name of an image whose scope is `Scope`, keyed as that scope's index keys it.
template <class Scope>
std::optional<std::string> unowned_image_name(const Image& image) {
  if (!image.scope.is<Scope>()) return std::nullopt;
  return image.name;
}
template <class Scope>
std::optional<OwnerName> owned_image_name(const Image& image) {
  if (!image.scope.is<Scope>()) return std::nullopt;
  return OwnerName{*image_owner(image.scope), image.name};
}

/// Every image of every scope, kept in id order for the catalogue's pages; one name index per
/// kind of scope, each holding the images of that kind.
struct Images : PagedTable<Image> {
  using Table::Table;
  static constexpr auto taken = [](const Image& image) {
    return image_name_taken(image.scope, image.name);
  };
  Unique<std::string> public_image_names{
      [](const Image& i) { return unowned_image_name<ImageScope::Public>(i); }, taken};
  Unique<std::string> system_image_names{
      [](const Image& i) { return unowned_image_name<ImageScope::System>(i); }, taken};
  Unique<OwnerName> silo_image_names{
      [](const Image& i) { return owned_image_name<ImageScope::Silo>(i); }, taken};
  Unique<OwnerName> tenant_image_names{
      [](const Image& i) { return owned_image_name<ImageScope::Tenant>(i); }, taken};
  Unique<OwnerName> project_image_names{
      [](const Image& i) { return owned_image_name<ImageScope::Project>(i); }, taken};
  Unique<OwnerName> user_image_names{
      [](const Image& i) { return owned_image_name<ImageScope::User>(i); }, taken};

  /// The image that holds `name` in `scope`, if one does.
  const Uuid* holder(const ImageScope& scope, const std::string& name) const {
    const std::optional<Uuid> owner = image_owner(scope);
    return scope.match(
        [&](const ImageScope::Public&) { return public_image_names.find(name); },
        [&](const ImageScope::System&) { return system_image_names.find(name); },
        [&](const ImageScope::Silo&) { return silo_image_names.find(OwnerName{*owner, name}); },
        [&](const ImageScope::Tenant&) { return tenant_image_names.find(OwnerName{*owner, name}); },
        [&](const ImageScope::Project&) {
          return project_image_names.find(OwnerName{*owner, name});
        },
        [&](const ImageScope::User&) { return user_image_names.find(OwnerName{*owner, name}); });
  }

  CORVEL_TABLE_INDEXES(public_image_names, system_image_names, silo_image_names, tenant_image_names,
                       project_image_names, user_image_names)
};

/// Every version of every silo's packages, by id; a new version is a new record. The family of
/// a version is (silo, name); its active version, if it has one, stands in `active_packages`.
struct Packages : Table<Package> {
  using Table::Table;
  Unique<PackageVersionKey> package_versions{
      [](const Package& p) { return PackageVersionKey{p.silo_id, p.name, p.version}; },
      [](const Package& p) { return package_exists(p.name); }};
  Unique<OwnerName> active_packages{
      [](const Package& p) -> std::optional<OwnerName> {
        if (!p.active) return std::nullopt;
        return OwnerName{p.silo_id, p.name};
      },
      [](const Package& p) { return package_already_active(p.name); }};
  CORVEL_TABLE_INDEXES(package_versions, active_packages)
};

// Compute nodes and what placement reads of them.

/// Registered nodes by server uuid, with the lookups of their claim code and poll token.
struct Cns : Table<Cn> {
  using Table::Table;
  Unique<std::string> cn_by_claim_code{[](const Cn& cn) { return cn.claim_code; },
                                       [](const Cn&) { return cn_code_taken(); }};
  /// A factory reset gives up the node's token, leaving it empty.
  Unique<std::string> cn_by_poll_token{[](const Cn& cn) -> std::optional<std::string> {
                                         if (cn.poll_token.empty()) return std::nullopt;
                                         return cn.poll_token;
                                       },
                                       [](const Cn&) { return cn_code_taken(); }};
  CORVEL_TABLE_INDEXES(cn_by_claim_code, cn_by_poll_token)
};

/// (server, saga) of a capacity reservation.
using ReservationKey = std::pair<Uuid, Uuid>;
/// Kept by node and then saga, so that one node's reservations are one range.
using CnReservations = PagedTable<CnReservation, ReservationKey>;

// Instances and the workloads beside them.

/// Legacy VMs by their uuid on the host, in that order, with the zones of each node.
struct LegacyVms : PagedTable<LegacyVm> {
  using Table::Table;
  Many<Uuid> legacy_vms_by_cn{[](const LegacyVm& vm) { return vm.host_cn_uuid; }};
  CORVEL_TABLE_INDEXES(legacy_vms_by_cn)
};

// Instances, their disks and their migrations.
struct Instances : PagedTable<Instance> {
  using Table::Table;
  Unique<OwnerName> instance_names{
      [](const Instance& i) { return OwnerName{i.project_id, i.name}; },
      [](const Instance& i) { return instance_name_taken(i.name, i.project_id); }};
  Many<Uuid> instances_by_image{[](const Instance& i) { return i.image_id; }};
  Many<Uuid> instances_by_cn{[](const Instance& i) { return i.host_cn_uuid; }};
  CORVEL_TABLE_INDEXES(instance_names, instances_by_image, instances_by_cn)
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
      : images(seeds),
        packages(seeds),
        // Compute nodes and what placement reads of them.
        cns(seeds),
        cn_capacities(seeds),
        cn_placements(seeds.map<decltype(cn_placements)>()),
        cn_load_summaries(seeds),
        cn_reservations(seeds),
        // Boot records.
        cn_boots(seeds),
        cn_boot_by_server(seeds.map<decltype(cn_boot_by_server)>()),
        // Instances and the workloads beside them.
        instances(seeds),
        legacy_vms(seeds),
        instance_affinities(seeds),
        // Migrations.
        migrations(seeds),
        active_migration_by_instance(seeds.map<decltype(active_migration_by_instance)>()),
        // Instances, their disks and their migrations.
        disks(seeds),
        migration_progress(seeds.map<decltype(migration_progress)>()) {}

  // Images and packages.
  Images images;
  Packages packages;

  // Compute nodes and what placement reads of them, each row by server uuid.
  Cns cns;
  Table<CnCapacity> cn_capacities;
  HashMap<Uuid, CnPlacement> cn_placements;
  Table<CnLoadSummary> cn_load_summaries;
  CnReservations cn_reservations;
  /// The open auto-approve window, if any.
  std::optional<AutoApproveWindow> auto_approve_window;
  /// The open kesh enrolment window, if any.
  std::optional<KeshEnrollWindow> kesh_enroll_window;

  // Boot records, by canonical admin-network MAC; the server index is kept by
  // `apply_cn_boot_server_index` (boot/boot_identity.hpp) after every write of a record.
  Table<BootRecord, std::string> cn_boots;
  /// Server uuid -> the MAC of an enrolled record bound to it, for every server that has one.
  HashMap<Uuid, std::string> cn_boot_by_server;
  /// The site boot policy; none until one is stored.
  std::optional<BootPolicy> cn_boot_policy;

  // Instances and the workloads beside them.
  /// Managed instances by id, under their image and their node.
  Instances instances;
  LegacyVms legacy_vms;
  /// One row of affinity rules an instance, by instance id.
  Table<InstanceAffinity> instance_affinities;

  // Migrations: opened by `create_migration_locked` (create_migration.hpp), one active a
  // instance, which the migration operations move or release.
  /// Every migration ever created, none removed, under its instance.
  Migrations migrations;
  /// Instance id -> the id of its active migration, always one in flight. Released by a write of
  /// that migration that makes it terminal or moves it; readers still test the record's state.
  HashMap<Uuid, Uuid> active_migration_by_instance;

  // Instances, their disks and their migrations.
  Disks disks;
  /// Each migration's progress events in append order; none until its first.
  HashMap<Uuid, std::vector<MigrationProgressEvent>> migration_progress;

  bool operator==(const ComputeArea&) const = default;
  CORVEL_AREA_TABLES(images, packages, cns, cn_capacities, cn_load_summaries, cn_reservations,
                     cn_boots, instances, legacy_vms, instance_affinities, migrations, disks)
};

}  // namespace corvel::store::mem
