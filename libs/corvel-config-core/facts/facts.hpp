// The facts snapshot: what one machine looks like to setup.
//
// Programs write it, in settings that each see only part of the machine (install media, a live
// system, a management controller), so nearly everything is optional and an unset flag never
// counts as true.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

struct Identity {
  std::optional<std::string> server_uuid;
  std::optional<std::string> uuid_source;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  CORVEL_DESCRIBED;
};

struct Platform {
  std::optional<std::string> live_image;
  std::optional<std::string> kvq_version;
  CORVEL_DESCRIBED;
};

struct Cpu {
  std::optional<std::string> model;
  std::optional<uint32_t> sockets;
  std::optional<uint32_t> cores_per_socket;
  std::optional<uint32_t> online;
  CORVEL_DESCRIBED;
};

struct NicFact {
  std::string name;
  std::optional<std::string> mac;
  std::optional<bool> link_up;
  std::optional<uint64_t> speed_mbps;
  std::vector<std::string> tags;
  std::vector<std::string> ip4addrs;
  std::optional<std::string> aggregated_into;

  /// Nothing when the MAC is absent or malformed.
  std::optional<std::string> normalized_mac() const;

  CORVEL_DESCRIBED;
};

struct DiskFact {
  std::string device;
  std::optional<uint64_t> size_bytes;
  std::optional<bool> ssd;
  std::optional<bool> removable;
  std::optional<std::string> bus;
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<bool> pool_member;
  std::optional<bool> boot_media;
  std::optional<std::string> serial;
  std::optional<std::string> wwn;

  /// Not the boot media, not removable and in no pool: a new pool may take it.
  bool is_usable() const;

  CORVEL_DESCRIBED;
};

struct Vdev {
  std::string kind;
  std::vector<std::string> devices;
  CORVEL_DESCRIBED;
};

struct PoolFact {
  std::optional<std::string> name;
  std::optional<bool> encrypted;
  std::optional<uint64_t> size_bytes;
  std::optional<uint64_t> created;
  std::vector<Vdev> vdevs;
  std::optional<bool> bootable;
  CORVEL_DESCRIBED;
};

struct ZoneFact {
  std::optional<std::string> uuid;
  std::optional<std::string> alias;
  std::optional<std::string> brand;
  std::optional<std::string> state;
  CORVEL_DESCRIBED;
};

struct Incumbent {
  std::vector<ZoneFact> zones;
  std::optional<bool> has_control_plane;
  std::optional<std::string> zones_unobservable;
  CORVEL_DESCRIBED;
};

struct Facts {
  std::optional<std::string> facts_version;
  std::optional<Identity> identity;
  std::optional<Platform> platform;
  std::optional<Cpu> cpu;
  std::optional<uint64_t> memory_mib;
  std::vector<NicFact> nics;
  std::vector<DiskFact> disks;
  std::optional<PoolFact> pool;
  std::optional<Incumbent> incumbent;

  /// Null when no disk has that device name.
  const DiskFact* disk(std::string_view device) const;

  CORVEL_DESCRIBED;
};

/// A fault in the text is reported with its line and column. A disk whose name is not a plain
/// device name is refused (`check_disk_names`): the name goes into device paths and tool
/// arguments.
Result<Facts> facts_from_text(std::string_view text);

/// Refuses a disk name that could lead out of /dev/dsk, such as "../../root/x", or be read as an
/// option.
Result<> check_disk_names(const Facts& facts);

}  // namespace corvel::config
