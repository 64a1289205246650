// The operator's plan of a new file-storage deployment, read from TOML, and the checks it passes
// before it is sent. Every table refuses a key it does not know; the JSON forms leave out what
// holds nothing. Also the names that the deployment's zones and labels are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

inline constexpr size_t DORVAFS_MOST_MASTERS = 5;
inline constexpr size_t DORVAFS_MOST_STORAGE_NODES = 64;
inline constexpr size_t DORVAFS_MOST_GATEWAY_IPS = 256;
inline constexpr uint16_t DORVAFS_DEFAULT_ADMIN_PORT = 7422;
inline constexpr uint64_t DORVAFS_DEFAULT_DISK_GB = 200;

struct DorvafsNetwork {
  std::string nic_tag;
  uint16_t vlan_id = 0;
  Ipv4Addr netmask;
  std::optional<Ipv4Addr> gateway;
  std::vector<Ipv4Addr> resolvers;
  std::optional<uint32_t> mtu;
  /// For tests only: the storage network is the control network.
  bool shared_with_admin = false;
  CORVEL_DESCRIBED;
};

struct NewDorvafsMaster {
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  Ipv4Addr storage_ip;
  CORVEL_DESCRIBED;
};

struct NewDorvafsStorageNode {
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  Ipv4Addr storage_ip;
  std::vector<std::string> labels;  ///< "key=value".
  std::optional<uint64_t> disk_gb;  ///< Absent: `DORVAFS_DEFAULT_DISK_GB`.
  CORVEL_DESCRIBED;
};

struct NewDorvafsDeployment {
  std::string name;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  uint16_t region = 0;
  DorvafsNetwork control_network;
  DorvafsNetwork storage_network;
  std::vector<NewDorvafsMaster> masters;
  std::vector<NewDorvafsStorageNode> storage_nodes;
  std::optional<uint16_t> admin_port;  ///< Absent: `DORVAFS_DEFAULT_ADMIN_PORT`.
  std::vector<Ipv4Addr> gateway_storage_ips;
  CORVEL_DESCRIBED;

  /// The first rule that the plan breaks, as one line; the plan stays as it was.
  Result<> validate() const;
};

/// Reads the root table of a TOML document; a fault names its line and column.
Result<NewDorvafsDeployment> read_dorvafs_plan(std::string_view toml);

/// Reads and checks a plan file: a failure is under "read {path}" or "parse {path}", or reads
/// "{path}: {rule}".
Result<NewDorvafsDeployment> read_dorvafs_plan_file(const Path& path);

/// "key=value", each side letters, digits, '.', '_' and '-'.
Result<> check_label(std::string_view label);

/// "corvel-dorvafs-master" and `node_id` less one (0 for 0).
std::string master_alias(uint64_t node_id);
/// "corvel-dorvafs-storage" and `index`.
std::string storage_alias(uint32_t index);
/// "host={cn}" first, then the node's own labels.
std::vector<std::string> storage_labels(const Uuid& cn_uuid,
                                        const std::vector<std::string>& labels);
/// "dorvafs deployment {id}".
std::string dorvafs_cluster_owner(const Uuid& deployment_id);

}  // namespace corvel::store
