// The plan of an object-storage cluster: where each member runs, the networks its zones join, and
// the request that creates a deployment, with the admission checks that every later transition
// reuses. A refusal is the store's conflict, with one plain message; nothing here changes state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

inline constexpr uint16_t DORVAD_DEFAULT_ADMIN_PORT = 7101;

/// One member in the placement plan.
struct DorvadNodePlacement {
  uint32_t node_id = 0;
  Uuid cn_uuid;
  std::string rack;
  Ipv4Addr control_ip;
  Ipv4Addr peer_ip;  ///< `control_ip` on a single network; on the storage network otherwise.
  uint16_t admin_port = DORVAD_DEFAULT_ADMIN_PORT;
  std::optional<Uuid> infra_zone_id;     ///< Runtime: once provisioned.
  std::optional<Uuid> provision_job_id;  ///< Runtime: once provisioned.
  CORVEL_DESCRIBED;

  /// Equal in all but the two runtime identities.
  bool same_declared_placement(const DorvadNodePlacement& other) const;
  bool has_runtime_identity() const { return infra_zone_id || provision_job_id; }
};

struct DorvadDeploymentNetwork {
  std::string nic_tag;
  uint16_t vlan_id = 0;
  std::string netmask;  ///< Dotted IPv4, compared as text.
  std::optional<Ipv4Addr> gateway;
  std::vector<Ipv4Addr> resolvers;
  CORVEL_DESCRIBED;
};

/// The whole effective or requested topology at one durable boundary.
struct DorvadTopologySnapshot {
  uint32_t replication = 0;
  std::vector<DorvadNodePlacement> nodes;
  CORVEL_DESCRIBED;
};

enum class DorvadDeploymentState {
  Planned,
  Provisioning,
  Active,
  Reconfiguring,
  ReconfigurationFailed,
  Failed,
  Replacing,
  Updating,
  UpdateFailed,
  Destroyed,
  Unknown,
};
CORVEL_DESCRIBED_ENUM(DorvadDeploymentState);

/// What the deployment's daemons are keyed with. Only the store keeps it; no view, debug form or
/// message shows it.
struct DorvadDeploymentSecrets {
  Secret cap_token_key;
  Secret admin_token;
  Secret root_access_key_id;
  Secret root_secret_access_key;
  CORVEL_DESCRIBED;

  /// In their declared order.
  std::array<const Secret*, 4> all() const {
    return {&cap_token_key, &admin_token, &root_access_key_id, &root_secret_access_key};
  }
};

/// The body of a deploy-apply request.
struct NewDorvadDeployment {
  uint32_t plan_version = 0;
  std::string name;
  uint32_t replication = 0;
  Uuid image_uuid;
  std::optional<std::string> image_stamp;
  std::string s3_endpoint;
  bool allow_insecure_s3_endpoint = false;
  /// The one-node, replication-1 genesis shape; never kept in the record.
  bool allow_below_policy = false;
  std::string region = "us-east-1";
  bool require_fdb_ha = false;
  DorvadDeploymentNetwork control_network;
  std::optional<DorvadDeploymentNetwork> storage_network;
  std::vector<DorvadNodePlacement> nodes;
  CORVEL_DESCRIBED;

  /// The admission check of a plan, which reads nothing but the request.
  Result<> validate_v2() const;
};

/// `label` ("control" or "storage") starts every message.
Result<> validate_dorvad_network(std::string_view label, const DorvadDeploymentNetwork& network);
/// Not empty; ASCII letters, digits, '.', '_' and '-'.
bool valid_dorvad_rack(std::string_view rack);
/// HTTPS, or HTTP to a private IPv4 address (or a declared peer on port 7443) when allowed.
Result<> validate_dorvad_s3_endpoint(std::string_view endpoint, bool allow_insecure,
                                     std::span<const DorvadNodePlacement> nodes);
/// An HTTPS origin: no credentials, path, query or fragment.
Result<> validate_public_s3_endpoint(std::string_view endpoint);

/// As many nodes, each the same declared placement as the one at its place in the other list.
bool same_declared_nodes(std::span<const DorvadNodePlacement> left,
                         std::span<const DorvadNodePlacement> right);
/// Each node id above the one before it.
bool strictly_increasing_ids(std::span<const DorvadNodePlacement> nodes);
/// Some node's control address is some node's peer address.
bool control_and_peer_sets_overlap(std::span<const DorvadNodePlacement> nodes);

/// The store's refusal with `text` as it stands.
Error dorvad_refusal(std::string_view text);
/// The store's NotFound, for a member or checkpoint that a transition does not find.
Error dorvad_not_found();

/// "[2, 5]".
std::string bracketed(std::span<const uint32_t> ids);

}  // namespace corvel::store
