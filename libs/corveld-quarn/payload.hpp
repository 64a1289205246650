// The create payload: the JSON document that asks for a new zone, read for form only. Nothing is
// defaulted and no meaning is judged here; `normalize` does both. Every member but `brand` is
// absent when its key is missing or null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"

namespace corvel::quarn {

using JsonMap = record::Object;

struct DiskPayload {
  std::optional<Uuid> uuid;
  std::optional<std::string> path;
  std::optional<std::string> model;
  std::optional<std::string> media;
  std::optional<bool> boot;
  std::optional<uint64_t> size;
  std::optional<Uuid> image_uuid;
  std::optional<uint64_t> image_size;
  std::optional<std::string> compression;
  std::optional<uint64_t> block_size;
  std::optional<uint64_t> refreservation;
  std::optional<std::string> pci_slot;
  std::optional<bool> nocreate;
  CORVEL_DESCRIBED;
};

struct NicPayload {
  std::optional<std::string> mac;
  std::optional<std::string> interface;  ///< also read as "physical"
  std::optional<std::string> nic_tag;
  std::optional<uint16_t> vlan_id;
  std::optional<std::vector<std::string>> ips;
  std::optional<std::string> ip;
  std::optional<std::string> netmask;
  std::optional<std::vector<std::string>> gateways;
  std::optional<std::string> gateway;
  std::optional<bool> primary;
  std::optional<std::string> model;
  std::optional<uint32_t> mtu;
  std::optional<bool> allow_ip_spoofing;
  std::optional<bool> allow_mac_spoofing;
  std::optional<bool> allow_dhcp_spoofing;
  std::optional<bool> allow_restricted_traffic;
  std::optional<bool> allow_unfiltered_promisc;
  std::optional<std::vector<std::string>> allowed_ips;
  CORVEL_DESCRIBED;
};

struct QuarnCreatePayload {
  std::optional<Uuid> uuid;
  std::optional<std::string> zonename;
  std::string brand;
  std::optional<Uuid> image_uuid;
  std::optional<std::string> alias;
  std::optional<std::string> hostname;
  std::optional<std::string> dns_domain;
  std::optional<Uuid> owner_uuid;
  std::optional<Uuid> billing_id;
  std::optional<bool> autoboot;
  std::optional<std::string> zpool;
  std::optional<uint64_t> quota;
  std::optional<uint32_t> cpu_cap;
  std::optional<uint32_t> cpu_shares;
  std::optional<uint32_t> zfs_io_priority;
  std::optional<uint32_t> max_lwps;
  std::optional<uint32_t> max_msg_ids;
  std::optional<uint32_t> max_sem_ids;
  std::optional<uint32_t> max_shm_ids;
  std::optional<uint64_t> max_shm_memory;
  std::optional<uint64_t> max_physical_memory;
  std::optional<uint64_t> max_locked_memory;
  std::optional<uint64_t> max_swap;
  std::optional<uint64_t> tmpfs;
  std::optional<uint64_t> ram;
  std::optional<uint32_t> vcpus;
  std::optional<std::string> bootrom;
  std::optional<uint64_t> flexible_disk_size;
  std::optional<std::vector<std::string>> resolvers;
  std::optional<JsonMap> routes;
  std::optional<bool> maintain_resolvers;
  std::optional<bool> firewall_enabled;
  std::optional<bool> do_not_inventory;
  std::optional<bool> delegate_dataset;
  std::optional<bool> indestructible_zoneroot;
  std::optional<bool> indestructible_delegated;
  std::optional<record::Value> limit_priv;  ///< a text or a list; `normalize` reads it
  std::optional<uint64_t> kiplo_exec_timeout;
  std::optional<JsonMap> customer_metadata;
  std::optional<JsonMap> internal_metadata;
  std::optional<JsonMap> tags;
  std::optional<std::vector<NicPayload>> add_nics;    ///< also read as "nics"
  std::optional<std::vector<DiskPayload>> add_disks;  ///< also read as "disks"
  std::optional<std::string> bhyve_extra_opts;
  std::optional<bool> create_only;
  std::optional<bool> nowait;
  CORVEL_DESCRIBED;

  /// Reads exactly one JSON value, an object or the array of the members in order. The error
  /// carries the reader's `ReadError`, with its line and column.
  static Result<QuarnCreatePayload> from_json_slice(std::string_view bytes);
};

}  // namespace corvel::quarn
