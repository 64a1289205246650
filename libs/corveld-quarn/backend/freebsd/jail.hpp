// The jail a FreeBSD VM's bhyve runs in: its jail.conf text, the fstab that mounts the host's
// program and firmware directories read-only into it, its mount points, and the devices its devfs
// may show. Text and paths only; nothing is written, mounted or started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvel::quarn::freebsd {

struct JailSpec {
  std::string name;                        ///< the jail's name and host name
  std::string dir;                         ///< holds the root, jail.conf and fstab
  std::vector<std::string> device_paths;   ///< host devices the jail must open, "/dev/zvol/..."
  std::vector<std::string> extra_devices;  ///< further names below /dev, taken as they stand
  uint16_t ruleset = 0;                    ///< the devfs ruleset of the jail's /dev

  std::string root() const;
  std::string conf_path() const;

  /// The jail's block of jail.conf. The name and the directory are written unescaped: they hold
  /// no double quote or line feed.
  std::string conf() const;

  /// One read-only nullfs line for each host directory the jail sees.
  std::string fstab() const;

  /// The jail's /dev, then each read-only directory below the root.
  std::vector<std::string> mount_points() const;

  /// The devices below /dev the jail may see, wildcards included: the fixed ones, the VM's vmm
  /// devices, every directory on the way to each device path and the device itself, then the
  /// extra devices.
  std::vector<std::string> visible_devices() const;
};

}  // namespace corvel::quarn::freebsd
