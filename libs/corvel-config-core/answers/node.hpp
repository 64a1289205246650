// One declared machine: how it is recognised, what it may do, and which NIC carries each network.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/answers/storage.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

struct MatchSpec {
  std::optional<std::string> server_uuid;
  std::optional<std::string> serial;
  std::optional<std::string> mac;
  CORVEL_DESCRIBED;
};

enum class Eligibility { ControlPlane, Compute, Storage, Unknown };
CORVEL_DESCRIBED_ENUM(Eligibility);

enum class LinkState { Up, Down, Unknown };
CORVEL_DESCRIBED_ENUM(LinkState);

enum class Pick { First, Unknown };
CORVEL_DESCRIBED_ENUM(Pick);

enum class LacpMode { Active, Passive, Off, Unknown };
CORVEL_DESCRIBED_ENUM(LacpMode);

struct NicSelector {
  std::optional<LinkState> link;
  std::optional<Bound> speed_gbe;
  std::optional<Pick> pick;
  CORVEL_DESCRIBED;
};

struct AggregateSpec {
  std::optional<NicSelector> select;
  std::vector<std::string> members;
  std::optional<LacpMode> lacp;
  CORVEL_DESCRIBED;
};

/// Exactly one member is set. The reader refuses anything else, because taking the first kind that
/// fits would silently turn a bond into a single link.
struct NicBinding {
  std::optional<std::string> mac;
  std::optional<NicSelector> select;
  std::optional<AggregateSpec> aggregate;
  CORVEL_DESCRIBED;
};

struct NodeSection {
  std::optional<std::string> id;
  std::optional<std::string> hostname;
  std::optional<MatchSpec> match;
  std::vector<Eligibility> eligibility;
  std::optional<std::string> failure_domain;
  std::map<std::string, NicBinding> nics;
  std::optional<StorageSpec> storage;
  std::map<std::string, std::string> addresses;

  bool is_eligible(Eligibility role) const;

  /// The match keys; all of them unset when there is no `match`.
  const MatchSpec& match_keys() const;

  /// The `id`, or "#" and the section's position in the document.
  std::string label(size_t position) const;

  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
