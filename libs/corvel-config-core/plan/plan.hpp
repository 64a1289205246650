// The plan: the resolved form of one machine's setup, and the thing that an operator approves.
//
// Only `resolve` builds one. Everything in it but the findings enters the plan hash.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/answers/mode.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/dns.hpp"
#include "corvel-config-core/plan/node.hpp"
#include "corvel-config-core/plan/services.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

/// The declared addressing, with the arithmetic that lets an operator check it.
struct NetworkPlan {
  std::optional<std::string> cidr;
  bool host_private = false;
  std::optional<uint16_t> vlan;
  std::optional<uint32_t> mtu;
  std::optional<std::string> gateway;
  std::optional<Range> infra_range;
  std::optional<Range> cn_range;
  std::optional<Range> join_dhcp_range;
  std::optional<Range> provisionable;
  std::optional<std::string> rendezvous_vip;
  std::optional<uint64_t> hosts_usable;
  std::optional<uint64_t> infra_count;
  std::optional<uint64_t> cn_count;
  std::optional<uint64_t> join_dhcp_count;
  std::optional<uint64_t> provisionable_count;
  CORVEL_DESCRIBED;
};

struct LanPlan {
  uint8_t prefix_len = 0;
  std::optional<std::string> gateway;
  std::string host;
  std::string console;

  PlannedAddress host_address() const;

  /// A dotted quad; "0.0.0.0" for a prefix length above 32.
  std::string netmask() const;

  CORVEL_DESCRIBED;
};

enum class DeclaredNodeStatus { ThisMachine, Pending, Unknown };
CORVEL_DESCRIBED_ENUM(DeclaredNodeStatus);

struct DeclaredNodeSummary {
  std::optional<std::string> id;
  std::optional<std::string> failure_domain;
  std::vector<Eligibility> eligibility;
  std::vector<std::string> networks;
  DeclaredNodeStatus status = DeclaredNodeStatus::Pending;
  std::optional<MatchedBy> match_kind;
  CORVEL_DESCRIBED;
};

enum class ImpactAction { Preserved, Created, Changed, Destroyed, DeferredToReboot };
CORVEL_DESCRIBED_ENUM(ImpactAction);

struct ImpactEntry {
  std::string kind;
  std::string id;
  std::optional<ImpactAction> action;
  std::optional<std::string> detail;
  CORVEL_DESCRIBED;
};

struct Plan {
  std::optional<std::string> plan_version;
  std::optional<Mode> mode;
  std::optional<std::string> answers_hash;
  std::optional<std::string> answers_fingerprint;
  std::optional<std::string> facts_hash;
  std::optional<NodePlan> node;
  std::map<std::string, NetworkPlan> networks;
  std::vector<std::string> resolvers;
  std::vector<std::string> ntp;
  std::optional<std::string> console_name;
  std::optional<LanPlan> lan;
  std::optional<ControlPlanePlan> control_plane;
  std::optional<DorvaPlan> dorva;
  std::optional<BooterPlan> booter;
  std::optional<ClickhousePlan> clickhouse;
  std::optional<ZoneSizes> zone_sizes;
  std::optional<DnsPlan> dns;
  std::vector<DeclaredNodeSummary> declared_nodes;
  std::vector<ImpactEntry> impact;
  std::vector<Finding> findings;

  /// Null when the plan has no admin network.
  const NetworkPlan* admin_network() const;

  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
