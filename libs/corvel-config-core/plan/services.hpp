// The part of a plan that sizes and places the services of a new data center.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

struct SeatProposal {
  uint32_t seat = 0;
  std::string node_id;
  // A seat without one still counts as a seat but adds nothing to domain_count, so three seats in
  // domains a, b and none give a count of two.
  std::optional<std::string> failure_domain;
  CORVEL_DESCRIBED;
};

/// The distinct failure domains among the seats that have one.
size_t domain_count(const std::vector<SeatProposal>& seats);

// Each field can be missing on its own. The preview then prints "?" for the redundancy and 0 for a
// count.
struct FdbMechanism {
  std::optional<std::string> fdb_redundancy;
  std::optional<uint32_t> coordinators;
  std::optional<uint32_t> failures_tolerated;
  CORVEL_DESCRIBED;
};

struct InfraAllocation {
  std::string alias;
  std::string address;
  std::optional<std::string> network;  ///< Unset for the admin network.
  CORVEL_DESCRIBED;
};

struct ControlPlanePlan {
  std::optional<uint32_t> seats;
  std::vector<SeatProposal> placement_proposal;
  // Has three states: the preview marks only an explicit true, so an unset value prints the same
  // as false.
  std::optional<bool> below_policy;
  std::optional<FdbMechanism> genesis_mechanism;
  std::optional<FdbMechanism> target_mechanism;
  std::vector<InfraAllocation> genesis_allocations;
  CORVEL_DESCRIBED;
};

struct DorvaDeploymentNetworkPlan {
  std::string name;
  uint16_t vlan_id = 0;
  std::string netmask;
  std::optional<std::string> gateway;
  std::vector<std::string> resolvers;
  CORVEL_DESCRIBED;
};

struct DorvaMemberPlan {
  uint32_t member_id = 0;
  std::string node_id;
  Uuid cn_uuid;
  std::string failure_domain;
  Ipv4Addr control_ip;
  Ipv4Addr peer_ip;
  CORVEL_DESCRIBED;
};

struct ResolvedDorvaTopology {
  std::string region;
  DorvaDeploymentNetworkPlan control_network;
  // When unset, storage shares the control network, and the preview prints that network's name for
  // both.
  std::optional<DorvaDeploymentNetworkPlan> storage_network;
  std::vector<DorvaMemberPlan> members;
  CORVEL_DESCRIBED;
};

struct DorvaPlan {
  bool enabled = false;
  std::string cluster_name;
  uint32_t bootstrap_nodes = 0;
  uint32_t bootstrap_replication = 0;
  uint32_t target_nodes = 0;
  uint32_t target_replication = 0;
  bool below_policy = false;
  std::vector<SeatProposal> placement_proposal;
  // Once set, its members take the place of placement_proposal in the preview, so the two are not
  // both listed.
  std::optional<ResolvedDorvaTopology> topology;
  CORVEL_DESCRIBED;
};

struct BooterPlan {
  bool enabled = false;
  uint32_t bootstrap_instances = 0;
  uint32_t target_instances = 0;
  bool below_policy = false;
  std::vector<SeatProposal> placement_proposal;
  CORVEL_DESCRIBED;
};

struct ClickhousePlan {
  bool enabled = false;
  uint32_t instances = 0;
  CORVEL_DESCRIBED;
};

enum class SizeProfile { Small, Standard, Unknown };
CORVEL_DESCRIBED_ENUM(SizeProfile);

// The units differ: 8 GiB of memory is 8192 here, while 8 GiB of disk is 8.
struct ZoneSize {
  uint64_t memory_mib = 0;
  uint64_t quota_gib = 0;
  CORVEL_DESCRIBED;
};

// The profile does not imply the numbers. A default object says Standard while its four sizes are
// all zero, so whoever picks a profile must also fill in the sizes.
struct ZoneSizes {
  SizeProfile profile = SizeProfile::Standard;
  ZoneSize fdb;
  ZoneSize corveld;
  ZoneSize clickhouse;
  ZoneSize dorvad;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
