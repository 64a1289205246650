/*
 * Describes the gateway records and carries out changes to a gateway set. NasGatewaySet::apply
 * visits a change with an Applier, whose handler checks it, edits the set and answers with an
 * Outcome; apply then raises the counters and stamps the time. Generation and takeover epoch close
 * the loop: apply raises them, Observed stores what a gateway says it has reached, and applied and
 * revoked compare the two. removable is the final gate for a set that is deleting.
 */
#include "corveld-store/services/nas_gateway.hpp"

#include <algorithm>

#include "corvel-base/format.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_ENUM(NasGatewaySetState, MEMBER(Provisioning, "provisioning"),
            MEMBER(Active, "active").doc("Both gateways are ready."),
            MEMBER(Degraded, "degraded").doc("The active gateway is ready and the standby is not."),
            MEMBER(Failed, "failed"), MEMBER(Deleting, "deleting"),
            MEMBER(Unknown, "unknown").catch_all());

CORVEL_ENUM(NasGatewayRole, MEMBER(Standby, "standby"), MEMBER(Active, "active"));

CORVEL_ENUM(NasGatewayState, MEMBER(Provisioning, "provisioning"), MEMBER(Ready, "ready"),
            MEMBER(Draining, "draining")
                .doc("Being replaced; its zone is fenced before its address is reused."),
            MEMBER(Failed, "failed"), MEMBER(Unknown, "unknown").catch_all());

CORVEL_RECORD(NasGatewayObservation, omit_absent,
              doc("What a gateway last reported through the agent on its node."),
              FIELD(applied_generation), FIELD(takeover_epoch), FIELD(role), FIELD(state),
              FIELD(error), FIELD(sessions),
              FIELD(observed_at).doc("When the zone wrote the status, by the zone's clock."),
              FIELD(reported_at).doc("When corveld took the report."));

CORVEL_RECORD(NasGateway, omit_absent,
              FIELD(instance_id)
                  .doc("The gateway zone's instance id, which is also the gateway id its "
                       "certificate and mount tokens name."),
              FIELD(role), FIELD(state), FIELD(host_cn_uuid),
              FIELD(storage_ipv4).doc("Its address on the DorvaFS storage network."),
              FIELD(observed));

CORVEL_RECORD(
    NasGatewaySet, omit_absent, FIELD(id), FIELD(silo_id), FIELD(tenant_id), FIELD(project_id),
    FIELD(vpc_id), FIELD(subnet_id), FIELD(deployment_id), FIELD(state), FIELD(state_reason),
    FIELD(operation_id).doc("The saga driving the set's current transition."),
    FIELD(generation).doc("Rises with every change to what the gateways must serve."),
    FIELD(takeover_epoch).doc("Rises each time a gateway is made to take over the group."),
    FIELD(service_ipv4).doc("The address guests mount: the active gateway's VPC address."),
    FIELD(gateways),
    FIELD(exports).doc(
        "Export id of each filesystem the set serves. An id is never reused within a set, so a "
        "guest never finds another filesystem behind a handle it holds."),
    FIELD(next_export_id),
    FIELD(grants).omit_empty().doc(
        "Client grants by attachment id. Only the active gateway is given them."),
    FIELD(created_at), FIELD(updated_at));

CORVEL_RECORD(
    AgentNasGatewayZone, FIELD(zone_uuid),
    FIELD(config).doc("The zone's config document, JSON, to write to its metadata as is."));
CORVEL_RECORD(AgentNasGateways,
              doc("The NAS gateway zones an agent's node hosts, with the document each must be "
                  "given."),
              FIELD(zones));
CORVEL_RECORD(
    AgentNasGatewayZoneStatus, FIELD(zone_uuid),
    FIELD(status).doc("The status document the zone wrote to its metadata, JSON, as read."));
CORVEL_RECORD(AgentNasGatewayStatus,
              doc("What an agent read from the NAS gateway zones on its node."), FIELD(zones));

using Change = NasGatewaySetChange;

// Describes one alternative of the change and puts its name in the expected_as text, so State
// yields "struct variant NasGatewaySetChange::State".
#define NAS_VARIANT(Name, ...)                                                           \
  CORVEL_RECORD(Change::Name, expected_as("struct variant NasGatewaySetChange::" #Name), \
                __VA_ARGS__)
NAS_VARIANT(State, FIELD(state), FIELD(reason));
NAS_VARIANT(Begin, FIELD(state), FIELD(operation_id), FIELD(expected_operation_id));
NAS_VARIANT(GatewayState, FIELD(instance_id), FIELD(state), FIELD(host_cn_uuid));
NAS_VARIANT(RemoveGateway, FIELD(instance_id));
NAS_VARIANT(Fence, FIELD(instance_id));
NAS_VARIANT(Observed, FIELD(instance_id), FIELD(observed));
NAS_VARIANT(Takeover, FIELD(instance_id), FIELD(service_ipv4));
NAS_VARIANT(AssignExport, FIELD(filesystem_id));
NAS_VARIANT(ReleaseExport, FIELD(filesystem_id));
NAS_VARIANT(Grant, FIELD(attachment_id), FIELD(grant));
NAS_VARIANT(Revoke, FIELD(attachment_id));
#undef NAS_VARIANT
CORVEL_NEWTYPE(Change::AddGateway, gateway);
// A new alternative needs its struct and its CORVEL_ONE_OF entry in the header, a line here, and
// an Applier handler, without which std::visit does not compile.
CORVEL_UNION(NasGatewaySetChange, expected_as("enum NasGatewaySetChange"),
             ALTERNATIVE(State, "State"), ALTERNATIVE(Begin, "Begin"),
             ALTERNATIVE(AddGateway, "AddGateway"), ALTERNATIVE(GatewayState, "GatewayState"),
             ALTERNATIVE(RemoveGateway, "RemoveGateway"), ALTERNATIVE(Fence, "Fence"),
             ALTERNATIVE(Observed, "Observed"), ALTERNATIVE(Takeover, "Takeover"),
             ALTERNATIVE(AssignExport, "AssignExport"), ALTERNATIVE(ReleaseExport, "ReleaseExport"),
             ALTERNATIVE(Grant, "Grant"), ALTERNATIVE(Revoke, "Revoke"),
             ALTERNATIVE(BumpGeneration, "BumpGeneration"));

// The pointer leads into the gateways vector, so it must not be kept across a change that adds or
// removes a gateway. Null means the set has no such gateway.
const NasGateway* NasGatewaySet::gateway(const Uuid& instance_id) const {
  const auto found = std::ranges::find(gateways, instance_id, &NasGateway::instance_id);
  return found == gateways.end() ? nullptr : &*found;
}

// Returns the first match, which is the only one as long as changes go through apply: AddGateway
// refuses a second active gateway and Takeover demotes the others.
const NasGateway* NasGatewaySet::active() const {
  const auto found = std::ranges::find(gateways, NasGatewayRole::Active, &NasGateway::role);
  return found == gateways.end() ? nullptr : &*found;
}

namespace {

using SetState = NasGatewaySetState;

/// One change against one set. Each handler checks everything before its first write, a full
/// counter included, and answers whether the set changed and which counters rise.
struct Applier {
  NasGatewaySet& set;

  // Tells apply what to do after the edit. Unchanged leaves even updated_at alone, Stamped moves
  // updated_at, Raised also adds one to generation, and Takeover adds one to both generation and
  // takeover_epoch.
  enum class Outcome { Unchanged, Stamped, Raised, Takeover };

  std::string id() const { return set.id.to_string(); }
  Error deleting() const { return conflict("gateway set {} is deleting", id()); }
  Error not_member(const Uuid& instance_id) const {
    return conflict("gateway {} is not in set {}", instance_id.to_string(), id());
  }
  // The writable counterpart of NasGatewaySet::gateway, for handlers that edit a gateway in place.
  NasGateway* member(const Uuid& instance_id) const {
    const auto found = std::ranges::find(set.gateways, instance_id, &NasGateway::instance_id);
    return found == set.gateways.end() ? nullptr : &*found;
  }
  /// A change that raises `generation` refuses, before it writes, when the counter is full.
  Result<Outcome> raised() const {
    // One more increment would wrap the counter to 0, and then a report of any generation, however
    // old, would pass the comparisons in applied and revoked.
    if (set.generation == UINT64_MAX) {
      return conflict("gateway set {} is at its last generation", id());
    }
    return Outcome::Raised;
  }

  Result<Outcome> operator()(const Change::State& change) {
    // Once deletion has begun, a state report can keep the set deleting or mark it failed, but
    // cannot bring it back into service.
    if (set.state == SetState::Deleting && change.state != SetState::Failed &&
        change.state != SetState::Deleting) {
      return deleting();
    }
    set.state = change.state;
    set.state_reason = change.reason;
    return Outcome::Stamped;
  }
  Result<Outcome> operator()(const Change::Begin& change) {
    // A repeat must be caught before the comparison below, which it would fail. With the set at
    // operation A, a Begin of B expecting A stores B; the same Begin sent again finds B already
    // there and changes nothing.
    if (set.operation_id == change.operation_id) return Outcome::Unchanged;
    // Compare and swap: the caller names the operation it last read, so of two callers that both
    // read A, the second to arrive is refused.
    if (set.operation_id != change.expected_operation_id) {
      return conflict("gateway set {} changed; read it again", id());
    }
    if (set.state == SetState::Deleting && change.state != SetState::Deleting) return deleting();
    // No exports also means no grants, because Grant demands an export and ReleaseExport refuses
    // while a grant names the filesystem. Gateways may still be present and are removed during the
    // deletion.
    if (change.state == SetState::Deleting && !set.exports.empty()) {
      return conflict("gateway set {} still exports", id());
    }
    set.state = change.state;
    set.state_reason.reset();
    set.operation_id = change.operation_id;
    return Outcome::Stamped;
  }
  Result<Outcome> operator()(const Change::AddGateway& change) {
    // Tested before the size limit, so repeating an add succeeds even when the set is full. The
    // instance id alone decides; other fields that differ are ignored.
    if (set.gateway(change.gateway.instance_id)) return Outcome::Unchanged;
    if (set.gateways.size() >= NAS_GATEWAYS_PER_SET) {
      return conflict("gateway set {} is full", id());
    }
    if (change.gateway.role == NasGatewayRole::Active && set.active()) {
      return conflict("gateway set {} has an active gateway", id());
    }
    TRY(raised());
    set.gateways.push_back(change.gateway);
    return Outcome::Raised;
  }
  Result<Outcome> operator()(const Change::GatewayState& change) {
    auto* gateway = member(change.instance_id);
    if (!gateway) return not_member(change.instance_id);
    gateway->state = change.state;
    // This change cannot clear the host; Fence does that.
    if (change.host_cn_uuid) gateway->host_cn_uuid = change.host_cn_uuid;
    return Outcome::Stamped;
  }
  Result<Outcome> operator()(const Change::RemoveGateway& change) {
    // Removing a gateway that is already gone succeeds, so the step can be repeated. It still
    // moves updated_at but leaves generation as it was. ReleaseExport and Revoke answer a repeat
    // the same way.
    if (!set.gateway(change.instance_id)) return Outcome::Stamped;
    TRY(raised());
    std::erase_if(set.gateways, [&](const NasGateway& gateway) {
      return gateway.instance_id == change.instance_id;
    });
    return Outcome::Raised;
  }
  Result<Outcome> operator()(const Change::Fence& change) {
    auto* gateway = member(change.instance_id);
    if (!gateway) return not_member(change.instance_id);
    // Provisioning without a host is the exact pair that revoked accepts in place of a report. The
    // old observation goes too, so that what the former zone applied is not counted for its
    // replacement. The role stays as it was.
    gateway->state = NasGatewayState::Provisioning;
    gateway->host_cn_uuid.reset();
    gateway->observed.reset();
    return Outcome::Stamped;
  }
  Result<Outcome> operator()(const Change::Observed& change) {
    auto* gateway = member(change.instance_id);
    if (!gateway) return not_member(change.instance_id);
    // The report replaces the earlier one whole. Generation stays, since a report does not alter
    // what the gateways must serve.
    gateway->observed = change.observed;
    return Outcome::Stamped;
  }
  Result<Outcome> operator()(const Change::Takeover& change) {
    if (!set.gateway(change.instance_id)) return not_member(change.instance_id);
    TRY(raised());
    // Takeover raises two counters, so both are checked before any role is written.
    if (set.takeover_epoch == UINT64_MAX) {
      return conflict("gateway set {} is at its last takeover epoch", id());
    }
    // Promotion and demotion happen in one pass, and the member check above ensures that exactly
    // one gateway ends up active. Naming the gateway that is already active still counts as a new
    // takeover and raises both counters.
    for (auto& gateway : set.gateways) {
      gateway.role = gateway.instance_id == change.instance_id ? NasGatewayRole::Active
                                                               : NasGatewayRole::Standby;
    }
    set.service_ipv4 = change.service_ipv4;
    return Outcome::Takeover;
  }
  Result<Outcome> operator()(const Change::AssignExport& change) {
    // A filesystem that is already exported keeps its id, and the repeat succeeds even on a
    // deleting set.
    if (set.exports.contains(change.filesystem_id)) return Outcome::Unchanged;
    if (set.state == SetState::Deleting) return deleting();
    // With next_export_id at 65534 the assignment succeeds and leaves 65535, so the following one
    // is refused here.
    if (set.next_export_id == 0 || set.next_export_id == NO_EXPORT_ID_LEFT) {
      return conflict("gateway set {} has no export id left", id());
    }
    TRY(raised());
    // The counter moves forward only, and ReleaseExport does not turn it back. A filesystem given
    // id 5 leaves the counter at 6; released and assigned again, it gets the current counter
    // value, not 5.
    set.exports.emplace(change.filesystem_id, set.next_export_id++);
    return Outcome::Raised;
  }
  Result<Outcome> operator()(const Change::ReleaseExport& change) {
    // Grants are keyed by attachment, so finding those on a filesystem takes a scan. Refusing here
    // keeps each grant pointing at a filesystem the set exports.
    for (const auto& [attachment, grant] : set.grants) {
      if (grant.filesystem_id == change.filesystem_id) {
        return conflict("filesystem {} is still attached through set {}",
                        change.filesystem_id.to_string(), id());
      }
    }
    if (!set.exports.contains(change.filesystem_id)) return Outcome::Stamped;
    TRY(raised());
    set.exports.erase(change.filesystem_id);
    return Outcome::Raised;
  }
  Result<Outcome> operator()(const Change::Grant& change) {
    // The same grant again is a harmless repeat. A different one must wait for a Revoke, since
    // emplace below would leave the held grant in place.
    if (const auto held = set.grants.find(change.attachment_id); held != set.grants.end()) {
      if (held->second == change.grant) return Outcome::Unchanged;
      return conflict("attachment {} has another grant", change.attachment_id.to_string());
    }
    if (set.state == SetState::Deleting) return deleting();
    if (!set.exports.contains(change.grant.filesystem_id)) {
      return conflict("filesystem {} is not exported by set {}",
                      change.grant.filesystem_id.to_string(), id());
    }
    // A client may hold grants on several filesystems, but just one per filesystem. With two under
    // different attachments, revoking one would leave the client its access through the other.
    for (const auto& [attachment, grant] : set.grants) {
      if (grant.filesystem_id == change.grant.filesystem_id && grant.ipv4 == change.grant.ipv4) {
        return conflict("{} is already granted filesystem {}", change.grant.ipv4.to_string(),
                        change.grant.filesystem_id.to_string());
      }
    }
    TRY(raised());
    set.grants.emplace(change.attachment_id, change.grant);
    return Outcome::Raised;
  }
  Result<Outcome> operator()(const Change::Revoke& change) {
    if (!set.grants.contains(change.attachment_id)) return Outcome::Stamped;
    TRY(raised());
    set.grants.erase(change.attachment_id);
    return Outcome::Raised;
  }
  // Edits nothing itself; apply raises the counter, which makes applied and revoked wait for fresh
  // reports when asked for the new generation.
  Result<Outcome> operator()(const Change::BumpGeneration&) const { return raised(); }
};

}  // namespace

// The handler works on this set directly and there is no rollback, so a conflict leaves the set
// intact only because handlers finish their checks before writing. TRY returns that conflict
// before the counters or updated_at move.
Result<> NasGatewaySet::apply(const NasGatewaySetChange& change, Time at) {
  using Outcome = Applier::Outcome;
  const auto outcome = TRY(std::visit(Applier{*this}, change.choice));
  if (outcome == Outcome::Unchanged) return {};
  // A takeover passes both increments: generation 4 and epoch 1 become 5 and 2.
  if (outcome == Outcome::Raised || outcome == Outcome::Takeover) ++generation;
  if (outcome == Outcome::Takeover) ++takeover_epoch;
  updated_at = at;
  return {};
}

// Gateways that are not Ready are skipped, so one ready gateway beside a draining one decides
// alone. Two ready gateways at generations 5 and 4 give false for 5 and can give true for 4. With
// none ready the answer is false.
bool NasGatewaySet::applied(uint64_t wanted) const {
  bool any_ready = false;
  for (const auto& gateway : gateways) {
    if (gateway.state != NasGatewayState::Ready) continue;
    any_ready = true;
    const auto& seen = gateway.observed;
    if (!seen || !seen->applied_generation || *seen->applied_generation < wanted) return false;
    // Reaching the generation does not prove that a gateway took over. The active one must also
    // report itself active at the set's epoch: after a rise to epoch 2, a report of epoch 1 fails.
    if (gateway.role == NasGatewayRole::Active &&
        (seen->role != NasGatewayRole::Active || seen->takeover_epoch < takeover_epoch)) {
      return false;
    }
  }
  return any_ready;
}

// Looks at the active gateway alone, since grants go to no other, and a set without one passes.
// Unlike in applied, the gateway need not be Ready: a draining or failed active gateway still has
// to report the generation.
bool NasGatewaySet::revoked(uint64_t wanted) const {
  return std::ranges::all_of(gateways, [&](const NasGateway& gateway) {
    if (gateway.role != NasGatewayRole::Active) return true;
    // This is the state Fence leaves behind; such a gateway has no host and no report to wait for.
    if (gateway.state == NasGatewayState::Provisioning && !gateway.host_cn_uuid) return true;
    const auto& seen = gateway.observed;
    return seen && seen->applied_generation && *seen->applied_generation >= wanted;
  });
}

Result<> NasGatewaySet::removable() const {
  // Holding nothing is not enough: a failed set must be moved to Deleting before it can be
  // removed.
  if (state != SetState::Deleting) {
    return conflict("gateway set {} is {}, not deleting", id.to_string(), state);
  }
  if (!gateways.empty() || !exports.empty() || !grants.empty()) {
    return conflict("gateway set {} still has gateways or exports", id.to_string());
  }
  return {};
}

}  // namespace corvel::store
