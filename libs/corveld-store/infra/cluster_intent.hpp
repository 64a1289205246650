// The durable history of how the data center was meant to be configured: immutable revisions, of
// which one is active, and the proposals from which every revision after the first is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/base/fault_tolerance.hpp"

namespace corvel::store {

/// One activated revision. Its documents are kept whole, as they were given.
struct ClusterIntent {
  uint64_t revision = 0;
  record::Value canonical_answers;
  std::optional<std::string> config_version;
  std::string answers_hash;
  std::string answers_fingerprint;
  std::string plan_hash;
  std::optional<record::Value> approved_plan;  ///< Revision 1 of an older bootstrap may lack it.
  std::string facts_hash;
  std::optional<record::Value> facts_snapshot;  ///< Likewise.
  Uuid founder_server_uuid;
  /// Absent: written before the projection existed. Empty: no node has a failure domain.
  std::optional<std::vector<CnFaultDomainAssignment>> projected_cn_fault_domains;
  Time imported_at;
  CORVEL_DESCRIBED;
};

/// A proposed change. Its content never changes; approval fills the last two members.
struct ClusterIntentProposal {
  Uuid id;
  uint64_t base_revision = 0;
  record::Value canonical_answers;
  std::optional<std::string> config_version;
  std::string answers_hash;
  std::string answers_fingerprint;
  record::Value approved_plan;
  std::string plan_hash;
  record::Value facts_snapshot;
  std::string facts_hash;
  FaultTolerance projected_fault_tolerance = FaultTolerance::None;
  std::vector<CnFaultDomainAssignment> projected_cn_fault_domains;
  Time proposed_at;
  std::optional<uint64_t> approved_revision;
  std::optional<Time> approved_at;
  CORVEL_DESCRIBED;
};

/// The refusal of a proposal planned on another revision than the active one: "proposal base
/// revision {} is stale; active revision is {}".
Result<> check_base_revision(const ClusterIntentProposal& proposal, uint64_t active);

/// The revision that approving `proposal` at `now` appends after `active`: the proposal's
/// documents and projection (present, if empty), the founder carried forward, numbered one
/// above `active`. A backend error when `active` holds the last number.
Result<ClusterIntent> approved_revision(const ClusterIntentProposal& proposal,
                                        const ClusterIntent& active, Time now);

}  // namespace corvel::store
