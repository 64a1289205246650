// An instance's placement rules: affinity and anti-affinity towards other instances or towards
// compute nodes, and at most one topology spread. Every instance has a row, an empty one when it
// has no rules, so reading its rules is one lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

enum class AffinityKind { VmToVm, VmToHost, Topology };
CORVEL_DESCRIBED_ENUM(AffinityKind);

enum class AffinityScope { Required, Preferred };
CORVEL_DESCRIBED_ENUM(AffinityScope);

enum class AffinityOp { In, NotIn };
CORVEL_DESCRIBED_ENUM(AffinityOp);

/// The instances or nodes that a rule is about. Nothing ties a selector to the rule's kind.
struct AffinitySelector {
  struct InstanceIds {
    std::vector<Uuid> ids;
    CORVEL_DESCRIBED;
  };
  /// A key and the value it must hold among an instance's tags.
  struct InstanceTagMatch {
    std::string key;
    std::string value;
    CORVEL_DESCRIBED;
  };
  struct CnUuids {
    std::vector<Uuid> ids;
    CORVEL_DESCRIBED;
  };
  /// A key and the value it must hold among a node's placement traits.
  struct CnTraitMatch {
    std::string key;
    std::string value;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(AffinitySelector, InstanceIds, InstanceTagMatch, CnUuids, CnTraitMatch);
};

struct AffinityRule {
  AffinityKind kind = AffinityKind::VmToVm;
  AffinityScope scope = AffinityScope::Required;
  AffinityOp op = AffinityOp::In;
  AffinitySelector selector = AffinitySelector::InstanceIds{};
  CORVEL_DESCRIBED;
};

/// The domains a spread is measured over.
struct TopologyKey {
  struct FaultDomain {};
  struct CnUuid {};
  struct Trait {
    std::string key;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(TopologyKey, FaultDomain, CnUuid, Trait);
};

struct TopologySpread {
  TopologyKey key = TopologyKey::FaultDomain{};
  uint32_t max_skew = 0;
  AffinityScope scope = AffinityScope::Required;
  CORVEL_DESCRIBED;
};

struct InstanceAffinity {
  Uuid instance_id;
  Uuid tenant_uuid;
  std::vector<AffinityRule> rules;
  std::optional<TopologySpread> spread;
  Time updated_at;
  std::string updated_by;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
