// Subnets: carved out of their VPC's blocks with a platform address in each, seeded with the rules
// that let the VPC's instances and the platform's SSH broker reach them, and kept with their SSH
// relay record, which holds one of the tenant's relay slots.
#include <algorithm>
#include <array>
#include <limits>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/net/vpc_family.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/nat_gateway_bumps.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/routines/relay_slots.hpp"
#include "corveld-store/mem/routines/seeded_firewall.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/services.hpp"
#include "corveld-store/net/allocate.hpp"
#include "corveld-store/net/subnet_rules.hpp"
#include "corveld-store/services/seed_firewall.hpp"

namespace corvel::store::mem {
namespace {

/// Raises the NAT gateways that the table's routes send traffic to.
void bump_table_gateways(Inner& inner, const Uuid& route_table_id, Time now) {
  // The gateway ids are looked up at the time of the call, so a caller that moves a subnet between
  // tables has to ask about both of them.
  bump_nat_gateways(inner, nat_gateways_targeted_by_table(inner, route_table_id), now);
}

/// Stores the subnet's platform-access rules where their names are free.
std::vector<FirewallRule> platform_rules(const Frame& frame, const Vpc& vpc, const Subnet& subnet,
                                         Time now) {
  // This step builds the rules and writes nothing: create_subnet and restore_platform_access_rules
  // pass the result to insert_seeded_firewall_rule themselves. Both reserved addresses are
  // optional, yet two ids are drawn on each call whichever of them are set.
  return platform_access_rules(vpc, subnet, subnet.platform_reserved_ipv4,
                               subnet.platform_reserved_ipv6,
                               {frame.random_uuid(), frame.random_uuid()}, now);
}

// Decides whether a NIC holds up its subnet's delete. A NIC whose instance is not stored counts as
// a tenant's, so a dangling reference blocks the delete instead of letting it through.
bool tenant_nic(const Inner& inner, const Nic& nic) {
  const Instance* instance = inner.compute->instances.find(nic.instance_id);
  return !instance || is_tenant_workload(instance->provenance);
}

// Matches a rule by the address it names, not by its name or id. Each family is tested only when
// the subnet holds an address in it, so a subnet with neither matches no rule.
bool names_platform_address(const FirewallRule& rule, const Subnet& subnet) {
  return (subnet.platform_reserved_ipv4 &&
          rule_names_address(rule, *subnet.platform_reserved_ipv4)) ||
         (subnet.platform_reserved_ipv6 &&
          rule_names_address(rule, *subnet.platform_reserved_ipv6));
}

}  // namespace

// Checks the request against the VPC and its other subnets, picks the platform addresses, then
// writes the rules, the subnet and any relay record. The order matters: the rules are built from
// the picked addresses, and the gateways are raised once the subnet is in place.
Result<Subnet> MemVpcs::create_subnet(const Uuid& tenant_id, const Uuid& project_id,
                                      const Uuid& vpc_id, NewSubnet request) {
  const auto valid_name = [&] { return check_record_name("subnet", request.name); };
  return frame_.change(writes("create_subnet"), valid_name, [&](Inner& inner) -> Result<Subnet> {
    auto& net = *inner.net;
    const Vpc* vpc = net.vpcs.find(vpc_id);
    // A VPC of another tenant or project gets the same answer as one that does not exist, so the
    // caller learns nothing about it.
    if (!vpc || vpc->tenant_id != tenant_id || vpc->project_id != project_id) return not_found();
    std::vector<Subnet> siblings;
    // The ids from the index are dereferenced unchecked, which relies on the index naming stored
    // subnets only.
    for (const Uuid& id : net.subnets.subnets_by_vpc.ids(vpc_id))
      siblings.push_back(*net.subnets.find(id));
    if (auto valid = validate_subnet_cidrs(*vpc, request.ipv4_block, request.ipv6_block, siblings);
        !valid)
      return as_store_error(valid.error());
    // Names are unique within a VPC, not across them: the key pairs the VPC's id with the name, so
    // two VPCs may each have an "app".
    if (net.subnets.subnet_names.contains(NameIn{vpc_id, request.name}))
      return subnet_name_taken(vpc_id, request.name);

    const Time now = frame_.now();
    // A new subnet starts on the VPC's main route table; set_subnet_route_table moves it to
    // another one later.
    Subnet subnet{.id = frame_.random_uuid(),
                  .tenant_id = tenant_id,
                  .project_id = project_id,
                  .vpc_id = vpc_id,
                  .route_table_id = vpc->main_route_table_id,
                  .name = std::move(request.name),
                  .description = std::move(request.description).value_or(""),
                  .ipv4_block = request.ipv4_block,
                  .ipv6_block = request.ipv6_block,
                  .kind = NetworkKind::Internal,
                  .purposes = {},
                  .ssh_relay_enabled = request.ssh_relay_enabled,
                  .created_at = now};
    // The slot is checked before anything is written, so a tenant at its limit is refused with no
    // rules or subnet left behind.
    if (subnet.ssh_relay_enabled) TRY(check_relay_slot(inner, subnet));
    // The sets are empty because the subnet's id was drawn just above, so no NIC can be holding an
    // address in it yet.
    const std::set<Ipv4Addr> no_v4;
    const std::set<Ipv6Addr> no_v6;
    if (subnet.ipv4_block)
      subnet.platform_reserved_ipv4 =
          TRY(pick_platform_slot_v4(*subnet.ipv4_block, no_v4, subnet.id));
    if (subnet.ipv6_block)
      subnet.platform_reserved_ipv6 =
          TRY(pick_platform_slot_v6(*subnet.ipv6_block, no_v6, subnet.id));

    // A VPC with no entry here has no rules, either because it is new to them or because they were
    // all deleted, and gets its intra-VPC rules now. If even one rule is left, a deleted intra-VPC
    // rule does not come back.
    if (!net.firewall_rules_by_vpc.contains(vpc_id)) {
      for (auto& rule : intra_vpc_rules(*vpc, {frame_.random_uuid(), frame_.random_uuid()}, now))
        insert_seeded_firewall_rule(inner, std::move(rule));
    }
    for (auto& rule : platform_rules(frame_, *vpc, subnet, now))
      insert_seeded_firewall_rule(inner, std::move(rule));
    TRY(net.subnets.put(subnet.id, subnet));
    // The record has to be reserved before the sync, so that the tenant's total counts the new
    // relay.
    if (subnet.ssh_relay_enabled) {
      reserve_ssh_relay(inner, subnet, frame_.random_uuid(), now);
      sync_relay_slots(inner, tenant_id, now);
    }
    bump_table_gateways(inner, subnet.route_table_id, now);
    return subnet;
  });
}

// Fields left unset in the update keep their stored values. The comparisons with the current
// record and the refusals come before the write, so a refused update lands none of its fields.
Result<Subnet> MemVpcs::update_subnet(const Uuid& id, SubnetUpdate update) {
  const auto valid_name = [&]() -> Result<> {
    if (!update.name) return {};
    return check_record_name("subnet", *update.name);
  };
  return frame_.change(writes("update_subnet"), valid_name, [&](Inner& inner) -> Result<Subnet> {
    auto& net = *inner.net;
    const Subnet current = *TRY(stored(net.subnets, id));
    // Giving the subnet the name it already has is not a rename. Without this test the lookup
    // below would find the subnet's own entry and report the name as taken.
    const bool renamed = update.name && *update.name != current.name;
    // Off to on sets both this and flag_changed, on to off sets flag_changed alone, and an unset
    // or equal flag sets neither. Reserving a relay depends on the first, raising its generation
    // on the second.
    const bool switching_on =
        update.ssh_relay_enabled.value_or(false) && !current.ssh_relay_enabled;
    const bool flag_changed =
        update.ssh_relay_enabled && *update.ssh_relay_enabled != current.ssh_relay_enabled;
    if (renamed && net.subnets.subnet_names.contains(NameIn{current.vpc_id, *update.name}))
      return subnet_name_taken(current.vpc_id, *update.name);
    if (switching_on) TRY(check_relay_slot(inner, current));

    const Time now = frame_.now();
    TRY(net.subnets.modify(id, [&](Subnet& subnet) {
      if (update.name) subnet.name = *update.name;
      if (update.description) subnet.description = *update.description;
      if (update.ssh_relay_enabled) subnet.ssh_relay_enabled = *update.ssh_relay_enabled;
    }));
    // Read again after the write, so that the relay is reserved from the new name and flag.
    const Subnet changed = *net.subnets.find(id);
    if (switching_on) reserve_ssh_relay(inner, changed, frame_.random_uuid(), now);
    // Looked up after the reservation above, so a record added by it is found too.
    if (const Uuid* relay_id = net.ssh_relays.ssh_relay_by_subnet.find(id);
        relay_id && flag_changed) {
      // The generation and the stamps are no index's keys.
      SshRelay& relay = net.ssh_relays.in_place().at(*relay_id);
      // Only an active relay gets a new generation. One that is absent keeps its number through
      // any number of switches.
      if (relay.state == SshRelayState::Active) {
        // The counter stops at its maximum instead of wrapping to 0, which would make a newer
        // generation look older.
        if (relay.generation != std::numeric_limits<uint64_t>::max()) ++relay.generation;
        relay.updated_at = now;
      }
    }
    // Runs on each update, after the flag and the relay are settled. Switching off frees the slot
    // of an absent relay, while an active one goes on holding its slot.
    sync_relay_slots(inner, changed.tenant_id, now);
    return changed;
  });
}

// Refuses while tenant NICs, a relay in any state but absent, or a load balancer remain, in that
// order. After those checks it removes the subnet with its platform rules, relay record and delete
// claim, then raises the gateways its route table targets.
Result<> MemVpcs::delete_subnet(const Uuid& id) {
  return frame_.change(writes("delete_subnet"), [&](Inner& inner) -> Result<> {
    auto& net = *inner.net;
    // A copy, because the stored record is erased below while its VPC, tenant, route table and
    // platform addresses are still needed.
    const Subnet subnet = *TRY(stored(net.subnets, id));
    // NICs of platform workloads are left out of the count. With one platform NIC and one whose
    // instance is gone, the message reports 1.
    const auto& in_subnet = net.nics.nics_by_subnet.ids(id);
    const auto tenant_nics = std::ranges::count_if(
        in_subnet, [&](const Uuid& nic) { return tenant_nic(inner, *net.nics.find(nic)); });
    if (tenant_nics > 0) {
      return conflict("subnet {} still has {} nic(s) attached; delete those instances first",
                      id.to_string(), tenant_nics);
    }
    const Uuid* relay_id = net.ssh_relays.ssh_relay_by_subnet.find(id);
    // The id is copied out of the index, since erasing the relay also drops the index entry that
    // relay_id points to.
    const std::optional<Uuid> relay = relay_id ? std::optional(*relay_id) : std::nullopt;
    if (relay) {
      if (const SshRelayState state = net.ssh_relays.find(*relay)->state;
          state != SshRelayState::Absent)
        return relay_blocks_subnet_delete(id, state);
    }
    if (!inner.services->load_balancers.load_balancers_by_subnet.ids(id).empty())
      return load_balancer_blocks_subnet_delete();

    const Time now = frame_.now();
    net.subnets.erase(id);
    // The ids are gathered first because removing a rule changes the list being walked.
    std::vector<Uuid> naming;
    // The VPC has no list when its rules have all been deleted, so there may be nothing to walk.
    if (const auto list = net.firewall_rules_by_vpc.find(subnet.vpc_id);
        list != net.firewall_rules_by_vpc.end()) {
      for (const Uuid& rule : list->second) {
        // Since the match is by address, a rule that someone else wrote for the platform address
        // goes as well.
        if (names_platform_address(*net.firewall_rules.find(rule), subnet)) naming.push_back(rule);
      }
    }
    for (const Uuid& rule : naming) remove_firewall_rule(inner, rule);
    // The relay is erased before the sync, so the tenant's total drops and the slot is free again.
    if (relay) {
      net.ssh_relays.erase(*relay);
      sync_relay_slots(inner, subnet.tenant_id, now);
    }
    net.subnet_delete_claims.erase(id);
    bump_table_gateways(inner, subnet.route_table_id, now);
    return {};
  });
}

Result<Subnet> MemVpcs::get_subnet(const Uuid& id) {
  return frame_.look(reads("get_subnet"), [&](const Inner& inner) -> Result<Subnet> {
    return *TRY(stored(inner.net->subnets, id));
  });
}

Result<std::vector<Subnet>> MemVpcs::list_subnets_in_vpc(const Uuid& vpc_id) {
  return frame_.look(reads("list_subnets_in_vpc"),
                     [&](const Inner& inner) -> Result<std::vector<Subnet>> {
                       const auto& subnets = inner.net->subnets;
                       std::vector<Subnet> found;
                       // The VPC itself is not looked up, so an unknown id gives an empty list and
                       // not an error.
                       for (const Uuid& id : subnets.subnets_by_vpc.ids(vpc_id))
                         found.push_back(*subnets.find(id));
                       return found;
                     });
}

Result<Page<Subnet>> MemVpcs::list_subnets_page(const Uuid& vpc_id, std::optional<Uuid> after,
                                                uint64_t limit) {
  return frame_.look(reads("list_subnets_page"), [&](const Inner& inner) -> Result<Page<Subnet>> {
    const auto& subnets = inner.net->subnets;
    return index_page<Subnet>(subnets.subnets_by_vpc.ids(vpc_id), after, limit, MAX_PAGE,
                              [&](const Uuid& id) { return subnets.find(id); });
  });
}

Result<Page<Subnet>> MemVpcs::list_all_subnets_page(std::optional<Uuid> after, uint64_t limit) {
  return frame_.look(reads("list_all_subnets_page"),
                     [&](const Inner& inner) -> Result<Page<Subnet>> {
                       return index_page<Subnet>(inner.net->subnets, after, limit, MAX_PAGE);
                     });
}

// Moves a subnet to another route table of the same VPC. NAT gateways are raised for both the
// table it leaves and the one it joins, as the traffic sent to each may change.
Result<Subnet> MemVpcs::set_subnet_route_table(const Uuid& subnet_id, const Uuid& route_table_id) {
  return frame_.change(writes("set_subnet_route_table"), [&](Inner& inner) -> Result<Subnet> {
    auto& net = *inner.net;
    const RouteTable& table = *TRY(stored(net.route_tables, route_table_id));
    const Subnet& current = *TRY(stored(net.subnets, subnet_id));
    if (current.vpc_id != table.vpc_id) {
      return conflict("route table {} is not in vpc {}", route_table_id.to_string(),
                      current.vpc_id.to_string());
    }
    // Copied before the write, because current refers to the stored record and would show the new
    // table afterwards.
    const Uuid old_table = current.route_table_id;
    TRY(net.subnets.modify(subnet_id,
                           [&](Subnet& subnet) { subnet.route_table_id = route_table_id; }));
    if (old_table != route_table_id) {
      // A gateway that both tables target must be raised once, not twice. If the old table gives A
      // and B and the new one B and C, the sorted list A, B, B, C shrinks to A, B, C.
      std::vector<Uuid> gateways = nat_gateways_targeted_by_table(inner, old_table);
      std::ranges::copy(nat_gateways_targeted_by_table(inner, route_table_id),
                        std::back_inserter(gateways));
      std::ranges::sort(gateways);
      // unique drops only neighbouring duplicates, so it needs the sort before it.
      gateways.erase(std::ranges::unique(gateways).begin(), gateways.end());
      bump_nat_gateways(inner, gateways, frame_.now());
    }
    return *net.subnets.find(subnet_id);
  });
}

// Gives one holder the right to delete the subnet and marks the subnet as being deleted in the
// same change. The time comes from the caller, not from the frame's clock.
Result<> MemVpcs::claim_subnet_delete(const Uuid& subnet_id, const Uuid& holder, Time now) {
  return frame_.change(writes("claim_subnet_delete"), [&](Inner& inner) -> Result<> {
    auto& net = *inner.net;
    TRY(stored(net.subnets, subnet_id));
    if (const SubnetDeleteClaim* claim = net.subnet_delete_claims.find(subnet_id)) {
      // The same holder may claim again, for instance on a retry. Nothing is rewritten, so
      // claimed_at stays at the first claim.
      if (claim->holder == holder) return {};
      return conflict("subnet {} is already being deleted", subnet_id.to_string());
    }
    TRY(net.subnet_delete_claims.put(subnet_id, {.holder = holder, .claimed_at = now}));
    // The deletion record is replaced whole, which clears the reason left by an earlier failed
    // attempt.
    return net.subnets.modify(subnet_id, [&](Subnet& subnet) {
      subnet.deletion = SubnetDeletion{.state = SubnetDeletionState::InProgress, .since = now};
    });
  });
}

// Gives the claim up and records why the delete failed, leaving the subnet free to be claimed
// again.
Result<> MemVpcs::fail_subnet_delete(const Uuid& subnet_id, const Uuid& holder,
                                     std::string_view error, Time now) {
  return frame_.change(writes("fail_subnet_delete"), [&](Inner& inner) -> Result<> {
    auto& net = *inner.net;
    const SubnetDeleteClaim* claim = net.subnet_delete_claims.find(subnet_id);
    // A caller that does not hold the claim gets success and changes nothing, so a late report
    // cannot disturb the present holder.
    if (!claim || claim->holder != holder) return {};
    net.subnet_delete_claims.erase(subnet_id);
    // With the subnet gone there is nowhere to record the failure, and dropping the claim is
    // enough.
    if (!net.subnets.contains(subnet_id)) return {};
    return net.subnets.modify(subnet_id, [&](Subnet& subnet) {
      subnet.deletion = SubnetDeletion{
          .state = SubnetDeletionState::Failed, .reason = std::string(error), .since = now};
    });
  });
}

Result<std::optional<SubnetDeleteClaim>> MemVpcs::subnet_delete_claim(const Uuid& subnet_id) {
  return frame_.look(reads("subnet_delete_claim"),
                     [&](const Inner& inner) -> Result<std::optional<SubnetDeleteClaim>> {
                       return copy_if_stored(inner.net->subnet_delete_claims, subnet_id);
                     });
}

// Puts back the subnet's platform rules where their names are free and returns the rules now held
// under those names. Calling it twice is harmless: the second call finds the names taken and
// returns the same rules.
Result<std::vector<FirewallRule>> MemVpcs::restore_platform_access_rules(const Uuid& subnet_id) {
  return frame_.change(writes("restore_platform_access_rules"),
                       [&](Inner& inner) -> Result<std::vector<FirewallRule>> {
                         auto& net = *inner.net;
                         const Subnet subnet = *TRY(stored(net.subnets, subnet_id));
                         const Vpc vpc = *TRY(stored(net.vpcs, subnet.vpc_id));
                         const auto rules = platform_rules(frame_, vpc, subnet, frame_.now());
                         for (const auto& rule : rules) insert_seeded_firewall_rule(inner, rule);
                         std::vector<FirewallRule> held;
                         for (const auto& rule : rules) {
                           // Found by name because the ids in rules were freshly drawn: where a
                           // rule was already there, the stored one has another id. The unchecked
                           // dereference relies on the insert above leaving each name held, by the
                           // old rule or the new one.
                           const Uuid* id = net.firewall_rules.firewall_rule_names.find(
                               NameIn{rule.vpc_id, rule.name});
                           held.push_back(*net.firewall_rules.find(*id));
                         }
                         return held;
                       });
}

}  // namespace corvel::store::mem
