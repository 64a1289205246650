#include "corveld-store/compute/record_types.hpp"

#include "corveld-store/compute/data_disk.hpp"
#include "corveld-store/compute/disk.hpp"
#include "corveld-store/compute/gateway_image.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/compute/lifecycle.hpp"
#include "corveld-store/compute/new_disk.hpp"
#include "corveld-store/compute/package.hpp"
#include "corveld-store/compute/platform_image.hpp"
#include "corveld-store/compute/storage_class.hpp"

namespace corvel::store {

std::span<const RecordType> compute_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<GatewayImageState>("GatewayImageState"),
      listed<ResolvedPi>("ResolvedPi"),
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
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
