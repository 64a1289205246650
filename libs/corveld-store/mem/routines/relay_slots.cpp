/*
 * Counts the relay slots a tenant holds and brings its recorded usage to that count. The count is
 * taken afresh from the relays each time, so `sync_relay_slots` can follow any change, including a
 * `reserve_ssh_relay`, without knowing what changed.
 */
#include "corveld-store/mem/routines/relay_slots.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

uint64_t tenant_relays_held(const Inner& inner, const Uuid& tenant_id, const Uuid& except) {
  const auto& relays = inner.net->ssh_relays;
  uint64_t held = 0;
  for (const Uuid& id : relays.ssh_relays_by_tenant.ids(tenant_id)) {
    const SshRelay& relay = *relays.find(id);
    if (relay.subnet_id == except) continue;
    const Subnet* subnet = inner.net->subnets.find(relay.subnet_id);
    // The empty optional tells `holds_slot` that the subnet is gone, which for an absent relay
    // counts differently from a subnet that has its relay turned off.
    const auto keeps = subnet ? std::optional(subnet->ssh_relay_enabled) : std::nullopt;
    if (relay.holds_slot(keeps)) ++held;
  }
  return held;
}

void sync_relay_slots(Inner& inner, const Uuid& tenant_id, Time now) {
  constexpr uint64_t most = std::numeric_limits<int64_t>::max();
  // Both totals are capped at the largest `int64_t`, so the casts below keep their values and the
  // difference cannot overflow.
  const uint64_t held = std::min(tenant_relays_held(inner, tenant_id, Uuid{}), most);
  const TenantUsage* usage = inner.ledger->tenant_usage.find(tenant_id);
  const uint64_t recorded = std::min(usage ? usage->totals.ssh_relays : 0, most);
  // Usage takes a signed change, not a total: with 3 slots held and 5 recorded the delta is -2,
  // and with equal totals it is 0.
  charge_usage(
      inner, tenant_id, std::nullopt,
      UsageDelta{.ssh_relays = static_cast<int64_t>(held) - static_cast<int64_t>(recorded)}, now);
}

void reserve_ssh_relay(Inner& inner, const Subnet& subnet, const Uuid& id, Time now) {
  auto& relays = inner.net->ssh_relays;
  // A subnet has at most one relay record, so repeating the call keeps the first one with its id
  // and generation.
  if (relays.ssh_relay_by_subnet.contains(subnet.id)) return;
  (void)relays.put(id, SshRelay{.id = id,
                                .subnet_id = subnet.id,
                                .vpc_id = subnet.vpc_id,
                                .project_id = subnet.project_id,
                                .tenant_id = subnet.tenant_id,
                                .state = SshRelayState::Absent,
                                .generation = 1,
                                .last_session_at = now,
                                .created_at = now,
                                .updated_at = now});  // the subnet has none: it cannot clash
}

}  // namespace corvel::store::mem
