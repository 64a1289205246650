// A package: one provisionable instance shape sold from one silo's catalog, and the billing source
// of truth. An instance records the id of the package version it was made from, so a stored
// package never changes but for `active` and is never deleted: editing writes a new version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/traits.hpp"
#include "corveld-store/compute/new_disk.hpp"

namespace corvel::store {

/// Each of the three reads a name it does not know as `Unknown`, which no package may be created
/// or updated with.
enum class PackageKind { Vm, Sandbox, Unknown };
CORVEL_DESCRIBED_ENUM(PackageKind);

enum class CpuClass { Generic, Unknown };
CORVEL_DESCRIBED_ENUM(CpuClass);

/// What storage a package sells; apart from the tier that nodes report for their pools.
enum class DiskClass { Generic, Ssd, Nvme, Hdd, Unknown };
CORVEL_DESCRIBED_ENUM(DiskClass);

inline constexpr uint64_t MAX_PACKAGE_DISK_BYTES = uint64_t{1} << 44;

struct NewPackage {
  std::string name;
  std::optional<std::string> group;
  std::optional<std::string> description;
  uint32_t cpu = 0;
  uint64_t memory_bytes = 0;
  uint64_t disk_bytes = 0;
  CpuClass cpu_class = CpuClass::Generic;
  DiskClass disk_class = DiskClass::Generic;
  std::vector<Uuid> visible_to;
  Traits traits;
  PackageKind kind = PackageKind::Vm;
  std::vector<NewDisk> default_disks;
  CORVEL_DESCRIBED;
};

/// Why `Package::validate` refused a package: the cause of its error, whose message is `text()`.
struct PackageInvalid {
  enum class Case {
    CpuZero,
    MemoryZero,
    DiskZero,
    DiskTooLarge,
    UnsellableClass,
    DefaultDisks,
    Traits,
    UnknownKind,
  };
  Case kind = Case::CpuZero;
  /// The message that `DefaultDisks` and `Traits` carry.
  std::string detail;

  std::string text() const;
  std::string message() const { return text(); }
};

struct Package {
  Uuid id;
  Uuid silo_id;
  std::string name;
  uint32_t version = 1;
  std::optional<std::string> group;
  std::string description;
  uint32_t cpu = 0;
  uint64_t memory_bytes = 0;
  /// The boot disk's size; data disks are records of their own.
  uint64_t disk_bytes = 0;
  CpuClass cpu_class = CpuClass::Generic;
  DiskClass disk_class = DiskClass::Generic;
  /// Empty: every tenant of the silo sees the package.
  std::vector<Uuid> visible_to;
  Traits traits;
  PackageKind kind = PackageKind::Vm;
  std::vector<NewDisk> default_disks;
  bool active = true;
  Time created_at;
  CORVEL_DESCRIBED;

  /// The row to store for a request, active, with a fresh id; it checks nothing.
  static Package from_request(const Uuid& silo_id, NewPackage request, uint32_t version, Time now);

  bool visible_to_tenant(const Uuid& tenant_id) const;

  /// The checks every package passes before it is stored; the first refusal carries a
  /// `PackageInvalid`, and `as_store_error` makes it the store's conflict.
  Result<> validate() const;

  /// Whether a class reads as one a newer control plane wrote: such a version is neither
  /// superseded, retired nor reinstated here.
  bool has_unknown_class() const {
    return cpu_class == CpuClass::Unknown || disk_class == DiskClass::Unknown;
  }
};

/// A create of a family that has a version, retired or not.
Error package_exists(std::string_view name);
/// A reinstatement while another version of the family is active.
Error package_already_active(std::string_view name);
/// The version after the family's highest; refused when the highest is the largest a version
/// holds, so that a version number is never used twice.
Result<uint32_t> next_package_version(std::string_view name, uint32_t highest);

}  // namespace corvel::store
