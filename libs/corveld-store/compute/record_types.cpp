/*
 * Gathers the described types of the compute headers into one table, so that code working on
 * record types in general can walk them without including each header. The table pairs a C++ type
 * with the name it is listed under, and `compute_record_types` hands it out as a read-only span.
 * An entry needs the complete type, which is why the headers are included here rather than the
 * types forward-declared. A described type added to one of these headers does not appear in the
 * table until it is given a line of its own.
 */
#include "corveld-store/compute/record_types.hpp"

#include "corveld-store/compute/affinity.hpp"
#include "corveld-store/compute/boot_policy.hpp"
#include "corveld-store/compute/boot_record.hpp"
#include "corveld-store/compute/cn.hpp"
#include "corveld-store/compute/cn_capacity.hpp"
#include "corveld-store/compute/cn_load_summary.hpp"
#include "corveld-store/compute/cn_pick_snapshot.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/cn_reservation.hpp"
#include "corveld-store/compute/data_disk.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/enrolment_windows.hpp"
#include "corveld-store/compute/gateway_image.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/legacy_vm.hpp"
#include "corveld-store/compute/lifecycle.hpp"
#include "corveld-store/compute/migration.hpp"
#include "corveld-store/compute/new_disk.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/compute/placement_profiles.hpp"
#include "corveld-store/compute/platform_image.hpp"
#include "corveld-store/compute/storage_class.hpp"
#include "corveld-store/compute/vm_report.hpp"

namespace corvel::store {

// The table is a `static constexpr` array: its entries are built at compile time and live as long
// as the program, so the returned span stays valid and calls from several threads share it without
// locking. The array's length follows from its entries, so adding one needs no count changed. The
// type and the string are written separately, and nothing in this function compares them; a rename
// has to touch both. `PlacementProfiles` also passes its `builtin` function as a template
// argument, which does not call it here. `ResolvedPi` needs no entry, being an alias of
// `PiStageRequest`.
std::span<const RecordType> compute_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<GatewayImageState>("GatewayImageState"),
      listed<DataDiskTier>("DataDiskTier"),
      listed<DiskType>("DiskType"),
      listed<StorageClass>("StorageClass"),
      listed<StorageClassPolicy>("StorageClassPolicy"),
      listed<DiskRole>("DiskRole"),
      listed<NewDisk>("NewDisk"),
      listed<NewDataDisk>("NewDataDisk"),
      listed<DiskKind>("DiskKind"),
      listed<DiskBacking>("DiskBacking"),
      listed<Disk>("Disk"),
      listed<DiskView>("DiskView"),
      listed<ImageScope>("ImageScope"),
      listed<ImageGrant>("ImageGrant"),
      listed<ImageCompatibility>("ImageCompatibility"),
      listed<Image>("Image"),
      listed<NewImage>("NewImage"),
      listed<PackageKind>("PackageKind"),
      listed<CpuClass>("CpuClass"),
      listed<DiskClass>("DiskClass"),
      listed<NewPackage>("NewPackage"),
      listed<Package>("Package"),
      listed<LifecycleState>("LifecycleState"),
      listed<LifecycleStateKind>("LifecycleStateKind"),
      listed<InstanceBrand>("InstanceBrand"),
      listed<MigrationJobRole>("MigrationJobRole"),
      listed<Instance>("Instance"),
      listed<NewInstance>("NewInstance"),
      listed<CnState>("CnState"),
      listed<CnRole>("CnRole"),
      listed<CnDorvablockRole>("CnDorvablockRole"),
      listed<ResolvedDiskLayout>("ResolvedDiskLayout"),
      listed<SetupOutcome>("SetupOutcome"),
      listed<Cn>("Cn"),
      listed<CnView>("CnView"),
      listed<NumaNode>("NumaNode"),
      listed<ZpoolCapacity>("ZpoolCapacity"),
      listed<ZpoolPropFingerprint>("ZpoolPropFingerprint"),
      listed<DeviceKind>("DeviceKind"),
      listed<DeviceCapacity>("DeviceCapacity"),
      listed<ImageSeedFailure>("ImageSeedFailure"),
      listed<CnCapacity>("CnCapacity"),
      listed<CnFaultDomainProvenance>("CnFaultDomainProvenance"),
      listed<CnPlacement>("CnPlacement"),
      listed<DeviceReservation>("DeviceReservation"),
      listed<CnReservation>("CnReservation"),
      listed<CnLoadSummary>("CnLoadSummary"),
      listed<CnPickSnapshot>("CnPickSnapshot"),
      listed<PlacementProfile>("PlacementProfile"),
      listed<PlacementProfiles, PlacementProfiles::builtin>("PlacementProfiles"),
      listed<AffinityKind>("AffinityKind"),
      listed<AffinityScope>("AffinityScope"),
      listed<AffinityOp>("AffinityOp"),
      listed<AffinitySelector>("AffinitySelector"),
      listed<AffinityRule>("AffinityRule"),
      listed<TopologyKey>("TopologyKey"),
      listed<TopologySpread>("TopologySpread"),
      listed<InstanceAffinity>("InstanceAffinity"),
      listed<BootState>("BootState"),
      listed<BootMode>("BootMode"),
      listed<BootProvenance>("BootProvenance"),
      listed<BootRecord>("BootRecord"),
      listed<BootRecordUpdate>("BootRecordUpdate"),
      listed<AllowEntry>("AllowEntry"),
      listed<DeclaredBootNode>("DeclaredBootNode"),
      listed<PiStageRequest>("PiStageRequest"),
      listed<BootPolicy>("BootPolicy"),
      listed<AutoApproveWindow>("AutoApproveWindow"),
      listed<KeshEnrollWindow>("KeshEnrollWindow"),
      listed<VmState>("VmState"),
      listed<VmReport>("VmReport"),
      listed<AdoptableState>("AdoptableState"),
      listed<LegacyVm>("LegacyVm"),
      listed<MigrationState>("MigrationState"),
      listed<MigrationPhase>("MigrationPhase"),
      listed<MigrationAction>("MigrationAction"),
      listed<MigrationRecord>("MigrationRecord"),
      listed<MigrationProgressEvent>("MigrationProgressEvent"),
      listed<NewMigration>("NewMigration"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
