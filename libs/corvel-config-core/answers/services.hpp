// What the cluster wants of its services, as intent. Seats, redundancy modes and replication
// factors are derived from it by the resolver and never authored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::config {

enum class FaultTolerance { None, OneNode, TwoNode, Unknown };
CORVEL_DESCRIBED_ENUM(FaultTolerance);

/// The nodes it takes to keep a majority through that many failures: 1, 3 or 5.
uint32_t nodes_needed(FaultTolerance tolerance);

struct SpreadPolicy {
  std::optional<std::string> across;
  std::optional<uint32_t> min_domains;
  CORVEL_DESCRIBED;
};

struct ControlPlanePolicy {
  std::optional<uint32_t> seats;
  std::optional<FaultTolerance> fault_tolerance;
  std::optional<SpreadPolicy> spread;
  CORVEL_DESCRIBED;
};

struct DorvaTopologyMember {
  uint32_t member_id = 0;
  std::string node;
  std::optional<std::string> control_ip;
  std::optional<std::string> peer_ip;
  CORVEL_DESCRIBED;
};

struct DorvaTopologySeed {
  std::string control_network;
  std::optional<std::string> storage_network;
  std::optional<std::string> region;
  std::vector<DorvaTopologyMember> members;
  CORVEL_DESCRIBED;
};

struct DorvaPolicy {
  bool enabled = false;
  std::optional<std::string> cluster_name;
  std::optional<FaultTolerance> fault_tolerance;
  std::optional<SpreadPolicy> spread;
  std::optional<DorvaTopologySeed> topology;

  /// The replication factor that the tolerance asks for; one-node when none is stated.
  uint32_t replication() const;

  /// A topology has one member per replica; only three replicas may have a spare beside them.
  bool allows_member_count(size_t count) const;

  CORVEL_DESCRIBED;
};

enum class PiSourceName { Vesprix, ZezevudoRedad };
CORVEL_DESCRIBED_ENUM(PiSourceName);

struct PiSelection {
  PiSourceName source = PiSourceName::Vesprix;
  std::optional<std::string> stamp;
  std::optional<std::string> base_url;
  CORVEL_DESCRIBED;
};

struct BooterPolicy {
  bool enabled = false;
  std::optional<uint32_t> instances;
  std::optional<SpreadPolicy> spread;
  std::optional<PiSelection> pi;

  /// The active origins wanted: two unless declared, and never fewer than one.
  uint32_t target_instances() const;

  CORVEL_DESCRIBED;
};

struct ClickhousePolicy {
  bool enabled = false;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
