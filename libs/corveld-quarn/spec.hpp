// The create specification: a zone to be created, every default filled in and every value that
// reaches the zone configuration script checked. `normalize` builds it from the payload; what
// creates the zone reads only this. Memory and disk sizes are MiB, the quota GiB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"

namespace corvel::quarn {

using JsonMap = record::Object;

enum class Brand { MorlekMinimal, Bhyve };

/// "morlek-minimal" or "bhyve", exactly; anything else is the unsupported-brand error.
Result<Brand> parse_brand(std::string_view text);
std::string_view brand_name(Brand brand);

enum class DiskModel { Virtio, Ahci, Nvme };

/// "virtio", "ahci" or "nvme", exactly.
Result<DiskModel> parse_disk_model(std::string_view text);
std::string_view disk_model_name(DiskModel model);

enum class DiskMedia { Disk, Cdrom };
std::string_view disk_media_name(DiskMedia media);

/// One address of a NIC: a network with its address as written, or one of the two automatic kinds.
struct NicAddr {
  enum class Kind { Net, Dhcp, Addrconf };
  Kind kind = Kind::Net;
  Cidr net;  ///< only for `Net`

  static NicAddr dhcp() { return {.kind = Kind::Dhcp}; }
  static NicAddr addrconf() { return {.kind = Kind::Addrconf}; }
  static NicAddr of(Cidr net) { return {.kind = Kind::Net, .net = net}; }

  /// "10.0.0.5/24", "dhcp" or "addrconf".
  std::string as_string() const;

  /// The first IPv4 network of the list.
  static std::optional<Cidr> representative_ipv4(const std::vector<NicAddr>& addrs);

  bool operator==(const NicAddr&) const = default;
};

struct NicSpec {
  std::string mac;  ///< six octets of two lower-case digits, joined by ":"
  std::string interface;
  std::vector<NicAddr> addrs;
  std::vector<IpAddr> gateways;
  std::vector<Cidr> allowed_ips;
  std::optional<std::string> nic_tag;
  std::optional<std::string> model;
  std::optional<uint32_t> mtu;
  std::optional<uint16_t> vlan_id;
  bool primary = false;
  std::optional<bool> allow_ip_spoofing;
  std::optional<bool> allow_mac_spoofing;
  std::optional<bool> allow_dhcp_spoofing;
  std::optional<bool> allow_restricted_traffic;
  std::optional<bool> allow_unfiltered_promisc;

  bool operator==(const NicSpec&) const = default;
};

/// A volume's reservation: not given, given as 0, or a number of bytes.
struct Refreservation {
  enum class Kind { NotGiven, Zero, Bytes };
  Kind kind = Kind::NotGiven;
  uint64_t bytes = 0;

  bool operator==(const Refreservation&) const = default;
};

struct DiskSpec {
  Uuid uuid;
  uint32_t index = 0;
  std::string zvol;  ///< "pool/uuid/diskN"
  std::string path;  ///< the raw device, "/dev/zvol/rdsk/" and `zvol`
  std::optional<uint64_t> size;
  std::optional<Uuid> image_uuid;
  std::optional<uint64_t> image_size;
  std::optional<uint64_t> block_size;  ///< bytes
  std::optional<std::string> compression;
  Refreservation refreservation;
  DiskModel model = DiskModel::Virtio;
  std::optional<DiskMedia> media;
  bool boot = false;
  bool nocreate = false;
  bool seed = false;                    ///< the NoCloud seed disk that normalisation adds
  std::optional<std::string> pci_slot;  ///< "bus:slot:function"

  /// The block device, "/dev/zvol/dsk/" and `zvol`.
  std::string block_path() const;

  bool operator==(const DiskSpec&) const = default;
};

/// A ZFS size argument.
struct QuotaValue {
  enum class Unit { Bytes, Gib };
  Unit unit = Unit::Bytes;
  uint64_t count = 0;

  /// "1048576" for bytes, "10g" for GiB.
  std::string zfs_arg() const;
};

struct VmCreateSpec {
  Uuid uuid;
  Brand brand = Brand::Bhyve;
  std::string zonename;
  std::string zpool;
  std::string zone_dataset;  ///< "zpool/uuid"
  std::string zonepath;      ///< "/" and `zone_dataset`
  std::optional<Uuid> image_uuid;
  Uuid owner_uuid;  ///< nil for none
  Uuid billing_id;  ///< nil for none
  std::optional<std::string> alias;
  std::optional<std::string> hostname;
  std::string dns_domain;
  std::vector<std::string> resolvers;
  JsonMap routes;
  JsonMap customer_metadata;
  JsonMap internal_metadata;
  JsonMap tags;
  uint64_t quota = 0;
  uint64_t ram = 0;
  uint64_t max_physical_memory = 0;
  uint64_t max_locked_memory = 0;
  uint64_t max_swap = 0;
  uint64_t max_shm_memory = 0;
  std::optional<uint64_t> tmpfs;
  std::optional<uint32_t> cpu_cap;
  uint32_t cpu_shares = 0;
  uint32_t zfs_io_priority = 0;
  uint32_t max_lwps = 0;
  uint32_t max_msg_ids = 0;
  uint32_t max_sem_ids = 0;
  uint32_t max_shm_ids = 0;
  uint32_t vcpus = 0;
  std::vector<std::string> limit_priv;
  uint64_t kiplo_exec_timeout = 0;  ///< seconds
  std::optional<std::string> bootrom;
  std::optional<std::string> bhyve_extra_opts;
  std::optional<uint64_t> flexible_disk_size;
  bool autoboot = true;
  bool firewall_enabled = false;
  bool maintain_resolvers = false;
  bool do_not_inventory = false;
  bool delegate_dataset = false;
  bool indestructible_zoneroot = false;
  bool indestructible_delegated = false;
  bool create_only = false;
  bool nowait = false;
  bool nocloud_seed = false;
  std::vector<NicSpec> nics;
  std::vector<DiskSpec> disks;  ///< the payload's, then the seed disk; none for an OS zone
  Time created_at;
  uint32_t vm_version = 1;

  /// The NIC tags in NIC order, repeats kept.
  std::vector<std::string> nic_tags() const;

  bool operator==(const VmCreateSpec&) const = default;
};

/// A MAC address as the zone tools print it ("2:8:20:a:0:ff") in the canonical form: each piece
/// lower-cased and padded to two digits. Checks nothing.
std::string fix_mac(std::string_view text);

/// The pieces between colons, each through `lower` and padded on the left with "0" to two
/// characters. Checks nothing.
std::string padded_mac(std::string_view text, std::string (*lower)(std::string_view));

/// The other way: each piece without its leading zeros, "0" for a piece of zeros.
std::string ruin_mac(std::string_view text);

}  // namespace corvel::quarn
