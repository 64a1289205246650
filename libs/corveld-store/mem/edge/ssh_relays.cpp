// SSH relays, one per subnet: claimed for an ensure, moved through their lifecycle under their
// generation, touched by the sessions through them, and counted against their tenant's slots.
#include <algorithm>
#include <limits>

#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/relay_slots.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

// Keeps SSH relays in the net area, found by id or through an index from subnet to relay. An
// ensure either claims the relay for provisioning, creating it or reviving an Absent one, or
// reports why it didn't. Later moves go through the relay's own transition method under the states
// and generation the caller expects, and a session touch raises the generation too. The raise
// helper stops at the maximum instead of wrapping to 0, so a generation raised by it never goes
// down. Several writes end with sync_relay_slots, which is called after the relay table has
// changed.
void raise(uint64_t& generation) {
  if (generation != std::numeric_limits<uint64_t>::max()) ++generation;
}

SshRelayClaim claim(SshRelayClaim::Kind kind, const SshRelay& relay) {
  return {.kind = kind, .relay = relay};
}

}  // namespace

// Kind tells the caller what to do next: Claimed means this call moved the relay to Provisioning
// and the caller should build it, while the other kinds leave the stored relay unchanged. Disabled
// and SubnetDeleting come back without a relay; AlreadyActive and Busy carry the current one.
Result<SshRelayClaim> MemEdge::claim_ssh_relay_ensure(const Uuid& subnet_id, Time deadline,
                                                      Time now) {
  using Kind = SshRelayClaim::Kind;
  // Drawn before the change and used just when the subnet has no relay. An existing relay keeps
  // its own id.
  const Uuid new_id = frame_.random_uuid();
  return frame_.change(
      writes("claim_ssh_relay_ensure"), [&](Inner& inner) -> Result<SshRelayClaim> {
        NetArea& net = *inner.net;
        const Subnet* subnet = TRY(stored(net.subnets, subnet_id));
        if (!subnet->ssh_relay_enabled) return SshRelayClaim{.kind = Kind::Disabled};
        const bool deleting = net.subnet_delete_claims.contains(subnet_id);
        // The slot check is worked out here but acted on only in the two branches that start a
        // relay. A tenant with no slot left still gets AlreadyActive or Busy for a relay it
        // already has, and not an error.
        const Result<> slot = check_relay_slot(inner, *subnet);
        const Uuid* relay_id = net.ssh_relays.ssh_relay_by_subnet.find(subnet_id);
        if (!relay_id) {
          // Tested before the slot, so a subnet being deleted is reported as such even when the
          // tenant is also out of slots.
          if (deleting) return SshRelayClaim{.kind = Kind::SubnetDeleting};
          TRY(slot);
          const SshRelay relay{.id = new_id,
                               .subnet_id = subnet_id,
                               .vpc_id = subnet->vpc_id,
                               .project_id = subnet->project_id,
                               .tenant_id = subnet->tenant_id,
                               .state = SshRelayState::Provisioning,
                               .generation = 1,
                               .last_session_at = now,
                               .transition_deadline = deadline,
                               .created_at = now,
                               .updated_at = now};
          TRY(net.ssh_relays.put(new_id, relay));
          sync_relay_slots(inner, relay.tenant_id, frame_.now());
          return claim(Kind::Claimed, relay);
        }
        SshRelay relay = *TRY(stored(net.ssh_relays, *relay_id));
        switch (relay.state) {
          // An Absent relay is reused: it keeps its id and goes back to Provisioning with a higher
          // generation, for example from 4 to 5. The new number tells this round apart from the
          // one before it.
          case SshRelayState::Absent:
            if (deleting) return SshRelayClaim{.kind = Kind::SubnetDeleting};
            TRY(slot);
            relay.state = SshRelayState::Provisioning;
            raise(relay.generation);
            relay.transition_deadline = deadline;
            relay.updated_at = now;
            TRY(net.ssh_relays.put(relay.id, relay));
            return claim(Kind::Claimed, relay);
          case SshRelayState::Active:
            return claim(Kind::AlreadyActive, relay);
          case SshRelayState::Provisioning:
          case SshRelayState::Reaping:
          // Failed counts as busy, so asking again doesn't restart a failed relay. It has to be
          // moved to Absent before an ensure can claim it.
          case SshRelayState::Failed:
            return claim(Kind::Busy, relay);
          case SshRelayState::Unknown:
            break;
        }
        return conflict("ssh relay {} carries an unrecognized state; refusing to transition it",
                        relay.id.to_string());
      });
}

// Expected lists the states the move may start from, and leaving out the generation leaves it to
// the states alone. No cleanup job is passed from here; that belongs to fail_ssh_relay. The move
// is made on a copy, so a refused one changes nothing in the table.
Result<SshRelay> MemEdge::transition_ssh_relay(const Uuid& id, std::vector<SshRelayState> expected,
                                               std::optional<uint64_t> expected_generation,
                                               SshRelayState target,
                                               std::optional<Uuid> instance_id, Time now) {
  return frame_.change(writes("transition_ssh_relay"), [&](Inner& inner) -> Result<SshRelay> {
    auto& relays = inner.net->ssh_relays;
    SshRelay relay = *TRY(stored(relays, id));
    TRY(relay.transition(expected, expected_generation, target, instance_id, std::nullopt, now));
    TRY(relays.put(id, relay));
    sync_relay_slots(inner, relay.tenant_id, frame_.now());
    return relay;
  });
}

// A narrower form of transition_ssh_relay: one expected state, a generation that must be given,
// and Failed as the fixed target. It can also record a cleanup job.
Result<SshRelay> MemEdge::fail_ssh_relay(const Uuid& id, SshRelayState expected,
                                         uint64_t expected_generation, Uuid instance_id,
                                         std::optional<Uuid> cleanup_job_id, Time now) {
  return frame_.change(writes("fail_ssh_relay"), [&](Inner& inner) -> Result<SshRelay> {
    auto& relays = inner.net->ssh_relays;
    SshRelay relay = *TRY(stored(relays, id));
    // A one-element array, because transition takes a list of states.
    const SshRelayState expected_states[] = {expected};
    TRY(relay.transition(expected_states, expected_generation, SshRelayState::Failed, instance_id,
                         cleanup_job_id, now));
    TRY(relays.put(id, relay));
    return relay;
  });
}

Result<> MemEdge::delete_ssh_relay(const Uuid& id) {
  return frame_.change(writes("delete_ssh_relay"), [&](Inner& inner) -> Result<> {
    // erase hands back the removed relay, or nothing if there was none. The slots can then be
    // brought up to date for its tenant, which couldn't be looked up any more.
    const auto relay = inner.net->ssh_relays.erase(id);
    if (!relay) return not_found();
    sync_relay_slots(inner, relay->tenant_id, frame_.now());
    return {};
  });
}

// A session counts just on an Active relay. The generation is raised as well, so one read before
// the session no longer matches the stored relay, and a decision to reap it as idle can be told to
// be out of date.
Result<SshRelay> MemEdge::touch_ssh_relay_session(const Uuid& id, Time now) {
  return frame_.change(writes("touch_ssh_relay_session"), [&](Inner& inner) -> Result<SshRelay> {
    auto& relays = inner.net->ssh_relays;
    SshRelay relay = *TRY(stored(relays, id));
    if (relay.state != SshRelayState::Active) {
      return conflict("ssh relay {} is {}, not active", id.to_string(), relay.state);
    }
    relay.last_session_at = now;
    raise(relay.generation);
    relay.updated_at = now;
    TRY(relays.put(id, relay));
    return relay;
  });
}

Result<uint64_t> MemEdge::count_tenant_relay_slots(const Uuid& tenant_id) {
  return frame_.look(reads("count_tenant_relay_slots"),
                     [&](const Inner& inner) -> Result<uint64_t> {
                       return tenant_relays_held(inner, tenant_id, Uuid{});
                     });
}

// A subnet without a relay gives an empty result, not an error. A relay in the Absent state is
// still a stored record and is returned.
Result<std::optional<SshRelay>> MemEdge::get_ssh_relay_for_subnet(const Uuid& subnet_id) {
  return frame_.look(reads("get_ssh_relay_for_subnet"),
                     [&](const Inner& inner) -> Result<std::optional<SshRelay>> {
                       const auto& relays = inner.net->ssh_relays;
                       const Uuid* id = relays.ssh_relay_by_subnet.find(subnet_id);
                       if (!id) return std::nullopt;
                       return copy_if_stored(relays, *id);
                     });
}

Result<std::vector<SshRelay>> MemEdge::list_ssh_relays_page(std::optional<Uuid> after,
                                                            uint64_t limit) {
  return frame_.look(reads("list_ssh_relays_page"),
                     [&](const Inner& inner) -> Result<std::vector<SshRelay>> {
                       const auto& records = inner.net->ssh_relays.records();
                       // upper_bound starts at the first id past after, so the last relay of the
                       // previous page isn't repeated, and paging goes on even if that relay has
                       // been deleted. With ids 1, 2, 3 and 4, after = 2 and a limit of 1 give 3.
                       auto at = after ? records.upper_bound(*after) : records.begin();
                       std::vector<SshRelay> page;
                       // A limit of 0 ends the loop at once and returns an empty page.
                       for (; at != records.end() && page.size() < limit; ++at) {
                         page.push_back(at->second);
                       }
                       return page;
                     });
}

}  // namespace corvel::store::mem
