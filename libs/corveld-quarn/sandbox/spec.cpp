/*
 * Derives a sandbox zone's names from its pool and UUID, and the boot description that its guest
 * receives. The dataset is the base: the zonepath is the dataset with a leading slash, and the
 * disks are its children disk0 and disk1. Nothing here creates a dataset or checks that one
 * exists.
 */
#include "corveld-quarn/sandbox/spec.hpp"

#include <fmt/format.h>

#include "corvel-record/table.hpp"
#include "corveld-quarn/sandbox/error.hpp"

namespace corvel::quarn::sandbox {

// These strings are the written form of the values, so changing one changes what the guest is
// told.
CORVEL_ENUM(GuestRoot, MEMBER(Disk, "disk"), MEMBER(Initramfs, "initramfs"));

// The user is left out of the record when there is none.
CORVEL_RECORD(GuestBootSpec, FIELD(sandbox_id), FIELD(root), FIELD(user).omit_empty());

namespace {

std::string raw_zvol(std::string_view dataset) {
  return fmt::format("/dev/zvol/rdsk/{}", dataset);
}

}  // namespace

SandboxRootDisk SandboxRootDisk::for_zone(std::string_view pool, const Uuid& zone) {
  return {fmt::format("{}/{}/disk0", pool, zone)};
}

std::string SandboxRootDisk::raw_path() const {
  return raw_zvol(dataset);
}

// Needs no size, so a build disk can be named without the range check of
// SandboxBuildDisk::for_zone.
std::string build_disk_dataset(std::string_view pool, const Uuid& zone) {
  return fmt::format("{}/{}/disk1", pool, zone);
}

Result<SandboxBuildDisk> SandboxBuildDisk::for_zone(std::string_view pool, const Uuid& zone,
                                                    uint64_t size_mib) {
  // Both bounds are allowed: 64 and 65536 pass, 63 and 65537 are refused.
  if (size_mib < BUILD_DISK_MIN_MIB || size_mib > BUILD_DISK_MAX_MIB) {
    return sandbox_error(SandboxZonecfgError::BuildDiskSizeOutOfRange{size_mib, BUILD_DISK_MIN_MIB,
                                                                      BUILD_DISK_MAX_MIB});
  }
  return SandboxBuildDisk{build_disk_dataset(pool, zone), size_mib};
}

std::string SandboxBuildDisk::raw_path() const {
  return raw_zvol(dataset);
}

std::string SandboxZoneSpec::zfs_filesystem() const {
  return fmt::format("{}/{}", pool, uuid);
}

std::string SandboxZoneSpec::zonename() const {
  return uuid.to_string();
}

std::string SandboxZoneSpec::zonepath() const {
  return "/" + zfs_filesystem();
}

GuestBootSpec SandboxZoneSpec::guest_boot_spec() const {
  return {.sandbox_id = sandbox_id,
          .root = root_disk ? GuestRoot::Disk : GuestRoot::Initramfs,
          .user = user};
}

}  // namespace corvel::quarn::sandbox
