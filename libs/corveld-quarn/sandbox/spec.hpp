// A sandbox zone: a zone of the bhyve brand whose VM is the edge microVM runtime, booted from the
// runtime bundle with one virtio NIC, up to two virtio disks, vsock, a random device and, for a
// desktop, a display served over RDP. `SandboxZoneSpec` describes one, and the names of its
// dataset, zonepath and disks come from it here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-quarn/sandbox/nic.hpp"

namespace corvel::quarn::sandbox {

/// The zvol of the guest's root disk.
struct SandboxRootDisk {
  std::string dataset;

  /// "<pool>/<uuid>/disk0".
  static SandboxRootDisk for_zone(std::string_view pool, const Uuid& zone);
  /// "/dev/zvol/rdsk/<dataset>".
  std::string raw_path() const;

  bool operator==(const SandboxRootDisk&) const = default;
};

inline constexpr uint64_t BUILD_DISK_MIN_MIB = 64;
inline constexpr uint64_t BUILD_DISK_MAX_MIB = 65536;

/// "<pool>/<uuid>/disk1".
std::string build_disk_dataset(std::string_view pool, const Uuid& zone);

/// The second zvol of a builder guest.
struct SandboxBuildDisk {
  std::string dataset;
  uint64_t size_mib = 0;

  /// Refused unless the size is 64 to 65536 MiB.
  static Result<SandboxBuildDisk> for_zone(std::string_view pool, const Uuid& zone,
                                           uint64_t size_mib);
  std::string raw_path() const;

  bool operator==(const SandboxBuildDisk&) const = default;
};

enum class GuestRoot { Disk, Initramfs };
CORVEL_DESCRIBED_ENUM(GuestRoot);

/// What the guest is told on its kernel command line.
struct GuestBootSpec {
  Uuid sandbox_id;
  GuestRoot root = GuestRoot::Initramfs;
  std::optional<std::string> user;
  CORVEL_DESCRIBED;
};

struct SandboxZoneSpec {
  std::string pool;
  SandboxNic nic;
  std::optional<SandboxRootDisk> root_disk;
  /// Only beside a root disk.
  std::optional<SandboxBuildDisk> build_disk;
  std::optional<std::string> user;
  Uuid uuid;
  Uuid sandbox_id;
  uint64_t ram_mib = 0;
  /// Width and height in pixels; present makes a desktop zone.
  std::optional<std::pair<uint32_t, uint32_t>> display;
  uint32_t vcpus = 0;

  /// "<pool>/<uuid>".
  std::string zfs_filesystem() const;
  std::string zonename() const;
  /// "/<pool>/<uuid>".
  std::string zonepath() const;
  GuestBootSpec guest_boot_spec() const;
};

}  // namespace corvel::quarn::sandbox
