// The stored record of one disk of one instance, and the disk as the admin API shows it. The
// disk's content is made by the node agent when the instance is provisioned, not by these records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/compute/storage_class.hpp"

namespace corvel::store {

enum class DiskKind { Boot, Data };
CORVEL_DESCRIBED_ENUM(DiskKind);

/// What holds a disk's blocks. `tier` is a journal tier code (`tier_code`).
struct DiskBacking {
  struct Zvol {};
  struct DorvaBlock {
    Uuid volume;
    uint8_t n = 3;
    uint8_t tier = 1;
    bool kept_zvol = false;
    CORVEL_DESCRIBED;
  };
  /// On its way from a local volume to a replicated one.
  struct MovingToDorvaBlock {
    Uuid volume;
    uint8_t n = 3;
    uint8_t tier = 1;
    bool switching = false;
    CORVEL_DESCRIBED;
  };
  /// A backing that only a newer version knows.
  struct Unknown {};
  CORVEL_ONE_OF(DiskBacking, Zvol, DorvaBlock, MovingToDorvaBlock, Unknown);
};

struct Disk {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid instance_id;
  std::string name;
  std::string description;
  DiskKind kind = DiskKind::Boot;
  uint64_t size_bytes = 0;
  /// None for a blank data disk.
  std::optional<Uuid> source_image_id;
  Time created_at;
  /// Stored with every disk, but not part of the published form.
  DiskBacking backing = DiskBacking::Zvol{};
  CORVEL_DESCRIBED;
};

/// The backing as messages show it: the case's name, and its fields between braces, as in
/// "DorvaBlock { volume: ..., n: 3, tier: 1, kept_zvol: false }".
std::string backing_text(const DiskBacking& backing);

/// Refuses a backing change unless the disk is on `expected`. A disk already on the new backing
/// is checked by the caller first, so that a repeated change succeeds.
Result<> check_backing(const Disk& disk, const DiskBacking& expected);

/// Whether the disk grows to `size_bytes`, refused before anything changes. A resize grows only a
/// disk on a ZFS volume, and only upwards. Growing a cloned boot disk to its image (`to_image`)
/// takes only a boot disk on DorvaBlock, for which the size it has already is no change (false).
Result<bool> check_growth(const Disk& disk, uint64_t size_bytes, bool to_image);

struct DiskView {
  Uuid id;
  Uuid tenant_id;
  Uuid project_id;
  Uuid instance_id;
  std::string name;
  std::string description;
  DiskKind kind = DiskKind::Boot;
  uint64_t size_bytes = 0;
  std::optional<Uuid> source_image_id;
  Time created_at;
  StorageClass storage_class = StorageClass::Local;
  /// None for a local disk.
  std::optional<uint8_t> copies;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
