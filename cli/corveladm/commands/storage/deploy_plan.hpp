// The deployment plan of an object-storage cluster: a TOML document that the operator writes or
// exports, edits, and hands back. Its revision is the SHA-256 of its compact written form, so
// comments, key order, explicit defaults and the case of UUID digits do not change it; any change
// of a value does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-admin-client/types/storage-deployments.hpp"
#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/toml.hpp"

namespace corveladm::storage_deploy {

using corvel::Ipv4Addr;
using corvel::Result;
using corvel::Uuid;

/// The one version that `load` accepts and `export` writes.
inline constexpr uint32_t PLAN_VERSION = 2;
/// Where every member's admin listener is reached.
inline constexpr uint16_t ADMIN_PORT = 7101;

struct Cluster {
  std::string name;
  std::string region;
  Uuid image_uuid;
  uint32_t replication = 0;
  std::string s3_endpoint;
  bool allow_insecure_s3_endpoint = false;
  bool require_fdb_ha = false;
  CORVEL_DESCRIBED;
};

struct Network {
  std::string nic_tag;
  uint16_t vlan_id = 0;
  /// As written; `validate` parses it.
  std::string netmask;
  std::optional<Ipv4Addr> gateway;
  std::vector<Ipv4Addr> resolvers;
  CORVEL_DESCRIBED;
};

struct Node {
  uint32_t node_id = 0;
  std::string rack;
  Uuid cn_uuid;
  Ipv4Addr control_ip;
  Ipv4Addr peer_ip;
  CORVEL_DESCRIBED;
};

struct DorvadDeploymentPlan {
  uint32_t version = 0;
  Cluster cluster;
  Network control_network;
  /// Absent: the members' peer traffic shares the control network.
  std::optional<Network> storage_network;
  std::vector<Node> node;
  CORVEL_DESCRIBED;

  /// Consumes the plan once it passes `validate`.
  Result<corvel::admin::NewDorvadDeployment> into_request() &&;
};

/// Reads, parses and validates the plan at `path`, as named on the command line.
Result<DorvadDeploymentPlan> load(std::string_view path);

Result<> validate(const DorvadDeploymentPlan& plan);
Result<> validate_network(std::string_view name, const Network& network);

/// The document text; `Compact` is the form that the revision digests.
Result<std::string> write(const DorvadDeploymentPlan& plan, corvel::record::TomlArrays arrays);

/// 64 lower-case hexadecimal digits.
Result<std::string> revision(const DorvadDeploymentPlan& plan);

}  // namespace corveladm::storage_deploy
