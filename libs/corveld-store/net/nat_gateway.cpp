/*
 * Describes the NAT gateway types field by field and holds the rules by which a stored gateway
 * changes. A move to Materializing or Reaping takes a claim with a lease, `bind_zone` and
 * `unbind_zone` attach and detach the zone, and `into_view` turns the record into the served form.
 * Two counters order the work: the placement epoch turns away callers that hold an outdated
 * placement, and the desired generation numbers what the realizers must program. The methods
 * change only the record in memory and take `now` from the caller, so loading and saving it are
 * the caller's part.
 */
#include "corveld-store/net/nat_gateway.hpp"

#include <utility>

#include "corvel-base/time.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// These lower-case names are separate from the capitalised ones that `nat_gateway_state_name` puts
// into refusals. A new state also needs a case in both switches below: without one it is reported
// as "Unknown" and every move out of it, except to itself, is refused.
CORVEL_ENUM(
    NatGatewayState,
    MEMBER(Pending, "pending")
        .doc("Record exists, public address reserved, no zone wanted yet: nothing routes "
             "to this gateway, or the VPC has no subnet."),
    MEMBER(Materializing, "materializing"),
    MEMBER(Active, "active")
        .doc("A realizer reported Applied at `desired_generation` and `placement_epoch`."),
    MEMBER(Degraded, "degraded").doc("Zone exists but egress may be down. `condition` says why."),
    MEMBER(Reaping, "reaping"),
    MEMBER(Failed, "failed")
        .doc("Repair budget exhausted, or an operator-only condition blocks progress. The "
             "reconciler will not act again until cleared."),
    MEMBER(Unknown, "unknown").catch_all());

// `bind_zone` copies the epoch of this reference into the record. The record keeps its copy when
// the zone is detached, so the next placement still has to exceed it.
CORVEL_RECORD(
    NatGatewayZoneRef, doc("Placement of the zone realizing a NAT gateway."),
    FIELD(zone_uuid).doc("The zone's uuid on its host; also the id of its infra zone record."),
    FIELD(host_cn_uuid).doc("The compute node that hosts the zone."),
    FIELD(image_uuid)
        .doc("What this zone ACTUALLY runs, stamped at materialize from the "
             "`network.gateway_image` pin as it read at that moment. The left-hand side of the "
             "drift comparison; the right-hand side is always the pin's current value, never a "
             "copy."),
    FIELD(image_stamp).defaulted().doc("The stamp half of the same pin value."),
    FIELD(instance_id).doc("The platform instance realizing this gateway zone."),
    FIELD(port_id).doc("The zone's port."),
    FIELD(placement_epoch).doc("Copy of the epoch this placement was made at."),
    FIELD(placed_at).doc("When the placement was made."));

// `replays` compares the whole claim, token and epoch, while `move_state` weighs the epoch against
// the record's own.
CORVEL_RECORD(NatGatewayClaim, FIELD(token), FIELD(placement_epoch));

// `move_state` drops the lease on entering any state but Materializing and Reaping, so a gateway
// just moved to Active already counts as having none. `has_zone` is false, for example, when a
// claim ran out before `bind_zone` was reached.
CORVEL_RECORD(StaleNatGateway,
              doc("A gateway in the asked state whose claim lease is absent or has run out."),
              FIELD(id), FIELD(placement_epoch), FIELD(has_zone).doc("Whether a zone is bound."));

namespace {

// The texts from here on are shared by `NatGateway` and `NatGatewayRecord`, so that the two
// descriptions of one field cannot drift apart.
constexpr std::string_view EXTERNAL_NETWORK_DOC =
    "The external range that the address came from; its NIC tag, VLAN, prefix, gateway, MTU and "
    "resolvers drive the zone's external NIC.";
constexpr std::string_view EXTERNAL_NIC_TAG_DOC =
    "The NIC tag of that range, derived from it at create and never set by a client.";
constexpr std::string_view EXTERNAL_MAC_DOC =
    "The MAC of the external interface, minted with the public address and pinned onto the "
    "external VNIC, so that a re-placement keeps the upstream router's ARP entry valid.";
constexpr std::string_view SUBNET_DOC =
    "The VPC subnet of the inside port; absent only while `pending`, before any subnet exists.";
constexpr std::string_view INSIDE_IPV4_DOC =
    "The inside address in `subnet_id`: an ordinary allocated address, never the subnet's "
    "virtual gateway.";
constexpr std::string_view CONDITION_DOC =
    "Short reason for `degraded` or `failed`, in operator vocabulary; never shown to a tenant.";
// The record's methods only carry this time over into the view; whoever evaluates the predicate
// has to set and clear it.
constexpr std::string_view UNDESIRED_SINCE_DOC =
    "When the desired-zone predicate last went false; the reap hysteresis is measured from it, "
    "and it is cleared when the predicate goes true again.";
// `bind_zone` and `raise_desired` each add one; `move_state` and `unbind_zone` leave the number as
// it is.
constexpr std::string_view DESIRED_GENERATION_DOC =
    "Monotonic desired-state generation, bumped with every change that affects what the "
    "realizers program.";
// Epochs must rise but need not be consecutive: a record at 4 accepts a placement at 7.
constexpr std::string_view PLACEMENT_EPOCH_DOC =
    "Monotonic fencing token, incremented on every placement and re-placement.";

}  // namespace

// A member added here must also be filled in `into_view`. Its initializers are designated, so a
// forgotten member still compiles and is served with its default value.
CORVEL_RECORD(
    NatGateway,
    doc("A project-owned VPC egress point. It reserves one public address; edge realization "
        "decides where and how that address is programmed. The stored record carries "
        "`desired_generation`, and `realized` is computed from the realization rows at read "
        "time."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id),
    FIELD(name).doc("Unique within the VPC."), FIELD(description),
    FIELD(family).doc("Family of the public address, as requested at create."),
    FIELD(public_address)
        .doc("Public source address reserved for egress, from create to delete; it stays the "
             "same across re-placement and inactivity."),
    FIELD(external_network_id).defaulted().doc(EXTERNAL_NETWORK_DOC),
    FIELD(external_nic_tag).defaulted().doc(EXTERNAL_NIC_TAG_DOC),
    FIELD(external_mac).defaulted().doc(EXTERNAL_MAC_DOC),
    FIELD(subnet_id).defaulted().doc(SUBNET_DOC),
    FIELD(inside_ipv4).defaulted().doc(INSIDE_IPV4_DOC),
    FIELD(inside_ipv6).defaulted().doc("The IPv6 counterpart of `inside_ipv4`."),
    FIELD(state).defaulted().doc("Lifecycle state."),
    FIELD(condition).defaulted().doc(CONDITION_DOC),
    FIELD(undesired_since).defaulted().doc(UNDESIRED_SINCE_DOC),
    FIELD(desired_generation).doc(DESIRED_GENERATION_DOC),
    FIELD(placement_epoch).defaulted().doc(PLACEMENT_EPOCH_DOC),
    FIELD(zone).defaulted().doc("The zone realizing the gateway, when one is placed."),
    FIELD(realized).doc(
        "Read-time projection of the per-realizer rows for this gateway; never stored."),
    FIELD(created_at), FIELD(updated_at));

// `claim`, `claim_expires_at` and `cleared_epoch` have no counterpart in `NatGateway`, so they end
// with the record when `into_view` builds the view.
CORVEL_RECORD(
    NatGatewayRecord, doc("A NAT gateway as the store keeps it, with its placement claim."),
    FIELD(id), FIELD(tenant_id), FIELD(project_id), FIELD(vpc_id), FIELD(name), FIELD(description),
    FIELD(family), FIELD(public_address),
    FIELD(external_network_id).defaulted().doc(EXTERNAL_NETWORK_DOC),
    FIELD(external_nic_tag).defaulted().doc(EXTERNAL_NIC_TAG_DOC),
    FIELD(external_mac).defaulted().doc(EXTERNAL_MAC_DOC),
    FIELD(subnet_id).defaulted().doc(SUBNET_DOC),
    FIELD(inside_ipv4).defaulted().doc(INSIDE_IPV4_DOC),
    FIELD(inside_ipv6).defaulted().doc("The IPv6 counterpart of `inside_ipv4`."),
    FIELD(state).defaulted(), FIELD(condition).defaulted().doc(CONDITION_DOC),
    FIELD(undesired_since).defaulted().doc(UNDESIRED_SINCE_DOC),
    FIELD(desired_generation).doc(DESIRED_GENERATION_DOC),
    FIELD(placement_epoch).defaulted().doc(PLACEMENT_EPOCH_DOC), FIELD(zone).defaulted(),
    FIELD(claim).defaulted().doc("The placement claim that state changes must present."),
    FIELD(claim_expires_at).defaulted().doc("When the claim lapses."),
    FIELD(cleared_epoch)
        .defaulted()
        .doc("The placement epoch up to which the gateway's zones are known to be cleared."),
    FIELD(created_at), FIELD(updated_at));

// The struct can hold all three address sources at once, so the limit of one has to be enforced
// where the request is handled.
CORVEL_RECORD(
    NewNatGateway,
    doc("A request for a NAT gateway; the tenant, project and VPC come from its path, and the "
        "server assigns the id, the public address, the generation and the timestamps. At most "
        "one of `family`, `external_network_id` and `pool_id` names where the address comes "
        "from."),
    FIELD(name), FIELD(description).defaulted(),
    FIELD(family).defaulted().doc(
        "Given alone: the data center's default NAT pool, the network pool of the "
        "`network.nat_egress_pool` setting."),
    FIELD(external_network_id)
        .defaulted()
        .doc("Draw the address from this external range, which must declare the `nat-gateway` "
             "purpose."),
    FIELD(pool_id).defaulted().doc(
        "Walk this network pool, skipping members that do not declare the `nat-gateway` "
        "purpose."),
    FIELD(subnet_id).defaulted().doc(
        "The VPC subnet for the inside port; left out, it resolves at the first "
        "materialize to the VPC's lowest-named subnet."));

// The switch has no default, which lets a compiler warn about an unhandled enumerator. The views
// point at string literals and stay valid for the whole run.
std::string_view nat_gateway_state_name(NatGatewayState state) {
  switch (state) {
    case NatGatewayState::Pending:
      return "Pending";
    case NatGatewayState::Materializing:
      return "Materializing";
    case NatGatewayState::Active:
      return "Active";
    case NatGatewayState::Degraded:
      return "Degraded";
    case NatGatewayState::Reaping:
      return "Reaping";
    case NatGatewayState::Failed:
      return "Failed";
    case NatGatewayState::Unknown:
      break;
  }
  return "Unknown";
}

// Failed leads only to Pending or Reaping, so a failed gateway gets back to Active by way of
// Pending and Materializing. Degraded is entered only from Active, apart from the move to itself.
bool nat_gateway_transition_allowed(NatGatewayState from, NatGatewayState to) {
  using enum NatGatewayState;
  // Tested before equality, so that even Unknown to Unknown is refused.
  if (from == Unknown || to == Unknown) return false;
  // A move to the same state lets a caller replace the condition, or renew the lease of a claimed
  // state.
  if (from == to) return true;
  switch (from) {
    case Pending:
      return to == Materializing || to == Reaping;
    case Materializing:
      return to == Pending || to == Active || to == Failed;
    case Active:
      return to == Degraded || to == Reaping;
    case Degraded:
      return to == Active || to == Reaping || to == Failed;
    case Reaping:
      return to == Pending || to == Failed;
    case Failed:
      return to == Pending || to == Reaping;
    case Unknown:
      break;
  }
  return false;
}

// After `move_state` only Materializing and Reaping still hold a claim, so only a repeated move
// into one of these can match. Callers need to ask this before `move_state`, which would refuse
// the repeat because the state is no longer `from`.
bool NatGatewayRecord::replays(NatGatewayState to, const NatGatewayClaim& presented) const {
  return state == to && claim && *claim == presented;
}

Result<> NatGatewayRecord::move_state(NatGatewayState from, NatGatewayState to,
                                      const NatGatewayClaim& presented,
                                      std::optional<std::string> new_condition, Time now) {
  if (state != from) {
    return conflict("nat gateway {} is {}, not {}", id.to_string(), nat_gateway_state_name(state),
                    nat_gateway_state_name(from));
  }
  // An equal epoch passes. After `bind_zone` takes a record from epoch 4 to 5, a claim carrying 4
  // is refused here, and the next move has to present 5.
  if (placement_epoch > presented.placement_epoch) {
    return conflict("nat gateway {} moved to epoch {}, claim carries {}", id.to_string(),
                    placement_epoch, presented.placement_epoch);
  }
  if (!nat_gateway_transition_allowed(from, to)) {
    return conflict("nat gateway state {} -> {} is not a legal transition",
                    nat_gateway_state_name(from), nat_gateway_state_name(to));
  }
  // Nothing below can refuse, so a conflict leaves the record untouched. The condition is replaced
  // even when the new one is empty, which clears the old reason.
  state = to;
  condition = std::move(new_condition);
  // The lease runs 1200 seconds from `now`: a claim taken at 12:00 lapses at 12:20.
  if (to == NatGatewayState::Materializing || to == NatGatewayState::Reaping) {
    claim = presented;
    claim_expires_at = deadline_after(now, NAT_GATEWAY_LEASE_SECONDS);
  } else {
    claim.reset();
    claim_expires_at.reset();
  }
  updated_at = now;
  return {};
}

Result<> NatGatewayRecord::bind_zone(const Uuid& inside_subnet, Ipv4Addr inside,
                                     NatGatewayZoneRef placed, Time now) {
  // An equal epoch is refused too, so the same placement cannot be bound twice. A new record
  // stands at 0, which makes 1 the lowest epoch for a first placement.
  if (placed.placement_epoch <= placement_epoch) {
    return conflict("zone ref carries epoch {}, record is at {}", placed.placement_epoch,
                    placement_epoch);
  }
  // The epoch is read before `placed` is moved into `zone` below.
  placement_epoch = placed.placement_epoch;
  subnet_id = inside_subnet;
  inside_ipv4 = inside;
  zone = std::move(placed);
  ++desired_generation;
  // Only the deadline is renewed; a stored claim keeps its token and the epoch it was taken at.
  claim_expires_at = deadline_after(now, NAT_GATEWAY_LEASE_SECONDS);
  updated_at = now;
  return {};
}

void NatGatewayRecord::unbind_zone(bool fenced, Time now) {
  // Has to run before the reset, because it asks whether a zone is bound. Unbinding at epoch 5
  // with `fenced` makes `zones_cleared` true (5 >= 5); after a later placement at 6, an unfenced
  // unbind leaves 5 < 6, and it stays false.
  if (fenced && zone) cleared_epoch = placement_epoch;
  zone.reset();
  // `subnet_id` and the public address stay, so the next placement can use them again.
  inside_ipv4.reset();
  inside_ipv6.reset();
  updated_at = now;
}

void NatGatewayRecord::raise_desired(Time now) {
  ++desired_generation;
  updated_at = now;
}

NatGateway NatGatewayRecord::into_view(std::vector<Realization> rows) && {
  // Strings, condition and zone are moved out, so the record must not be used afterwards. The rows
  // are rolled up against the record's current desired generation.
  return NatGateway{
      .id = id,
      .tenant_id = tenant_id,
      .project_id = project_id,
      .vpc_id = vpc_id,
      .name = std::move(name),
      .description = std::move(description),
      .family = family,
      .public_address = public_address,
      .external_network_id = external_network_id,
      .external_nic_tag = external_nic_tag,
      .external_mac = std::move(external_mac),
      .subnet_id = subnet_id,
      .inside_ipv4 = inside_ipv4,
      .inside_ipv6 = inside_ipv6,
      .state = state,
      .condition = std::move(condition),
      .undesired_since = undesired_since,
      .desired_generation = desired_generation,
      .placement_epoch = placement_epoch,
      .zone = std::move(zone),
      .realized = RealizedNetworkState::from_rows(desired_generation, std::move(rows)),
      .created_at = created_at,
      .updated_at = updated_at,
  };
}

}  // namespace corvel::store
