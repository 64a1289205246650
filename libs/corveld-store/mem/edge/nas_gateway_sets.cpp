// NAS gateway sets: one per VPC, changed only as their own rules accept and removed once they
// are deleting and empty; the image each gateway runs, and the storage addresses the gateways
// hold in each scope.
#include "corveld-store/mem/edge/edge_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/services.hpp"

namespace corvel::store::mem {

// Stores NAS gateway sets and the storage addresses that gateways hold, both in the services area,
// and changes the image of gateway instances in the compute area. A set is created whole, changed
// by applying a change to a copy and putting it back, and erased when its own removable check
// agrees. Creation refuses a taken id as well as a VPC that already has a set, so repeating a
// create gives a conflict and not the stored set. Storage addresses are keyed by scope and address
// with the holder as value; claiming and releasing can both be repeated by the same holder without
// further effect.
Result<NasGatewaySet> MemEdge::create_nas_gateway_set(NasGatewaySet set) {
  return frame_.change(
      writes("create_nas_gateway_set"), [&](Inner& inner) -> Result<NasGatewaySet> {
        auto& sets = inner.services->nas_gateway_set;
        if (sets.contains(set.id) || !sets.nas_gateway_sets_by_vpc.ids(set.vpc_id).empty()) {
          return conflict("VPC {} already has a gateway set", set.vpc_id.to_string());
        }
        TRY(sets.put(set.id, set));
        return set;
      });
}

Result<NasGatewaySet> MemEdge::update_nas_gateway_set(const Uuid& id, NasGatewaySetChange change,
                                                      Time now) {
  return frame_.change(writes("update_nas_gateway_set"),
                       [&](Inner& inner) -> Result<NasGatewaySet> {
                         auto& sets = inner.services->nas_gateway_set;
                         // A copy, so a change that apply refuses leaves the stored set as it was.
                         NasGatewaySet changed = *TRY(stored(sets, id));
                         TRY(changed.apply(change, now));
                         TRY(sets.put(id, changed));
                         return changed;
                       });
}

// Deleting a set that is already gone succeeds, so a caller can repeat the call after losing the
// first answer. A set that is still there must pass removable first.
Result<> MemEdge::delete_nas_gateway_set(const Uuid& id) {
  return frame_.change(writes("delete_nas_gateway_set"), [&](Inner& inner) -> Result<> {
    auto& sets = inner.services->nas_gateway_set;
    const NasGatewaySet* set = sets.find(id);
    if (!set) return {};
    TRY(set->removable());
    sets.erase(id);
    return {};
  });
}

Result<std::optional<NasGatewaySet>> MemEdge::get_nas_gateway_set(const Uuid& id) {
  return frame_.look(reads("get_nas_gateway_set"),
                     [&](const Inner& inner) -> Result<std::optional<NasGatewaySet>> {
                       return copy_if_stored(inner.services->nas_gateway_set, id);
                     });
}

Result<std::vector<NasGatewaySet>> MemEdge::list_nas_gateway_sets() {
  return frame_.look(reads("list_nas_gateway_sets"),
                     [](const Inner& inner) -> Result<std::vector<NasGatewaySet>> {
                       std::vector<NasGatewaySet> sets;
                       for (const auto& [id, set] : inner.services->nas_gateway_set) {
                         sets.push_back(set);
                       }
                       return sets;
                     });
}

Result<Instance> MemEdge::set_nas_gateway_image(const Uuid& instance_id, const Uuid& image_id) {
  return frame_.change(writes("set_nas_gateway_image"), [&](Inner& inner) -> Result<Instance> {
    auto& instances = inner.compute->instances;
    Instance instance = *TRY(stored(instances, instance_id));
    // Checked on provenance before anything else, so this call can't swap the image of an ordinary
    // instance.
    if (instance.provenance != InstanceProvenance::PlatformNasGateway) {
      return conflict("instance {} is not a NAS gateway", instance_id.to_string());
    }
    // Setting the image the instance already has returns early, which leaves updated_at alone and
    // writes nothing.
    if (instance.image_id == image_id) return instance;
    instance.image_id = image_id;
    instance.updated_at = frame_.now();
    TRY(instances.put(instance_id, instance));
    return instance;
  });
}

// Returns the address the holder already has in the scope, or else takes the first free candidate
// in the order given. A repeated claim may therefore return an address that isn't among the
// candidates passed this time.
Result<Ipv4Addr> MemEdge::claim_nas_storage_ip(const Uuid& scope_id,
                                               const std::vector<Ipv4Addr>& candidates,
                                               const Uuid& holder_id) {
  return frame_.change(writes("claim_nas_storage_ip"), [&](Inner& inner) -> Result<Ipv4Addr> {
    auto& held = inner.services->nas_storage_ips;
    // The scope's entries are contiguous in key order.
    for (auto at = held.lower_bound({scope_id, Ipv4Addr{}});
         at != held.end() && at->first.first == scope_id; ++at) {
      if (at->second == holder_id) return at->first.second;
    }
    for (const Ipv4Addr& candidate : candidates) {
      // emplace doesn't overwrite: its second value is false when the key is taken, and the loop
      // moves on. With candidates A and B, and A held by another gateway, A is left alone and B is
      // stored and returned. An empty list falls through to the conflict.
      if (held.emplace(std::pair{scope_id, candidate}, holder_id).second) return candidate;
    }
    return conflict("every gateway storage address is taken");
  });
}

Result<> MemEdge::release_nas_storage_ip(const Uuid& scope_id, Ipv4Addr address,
                                         const Uuid& holder_id) {
  return frame_.change(writes("release_nas_storage_ip"), [&](Inner& inner) -> Result<> {
    auto& held = inner.services->nas_storage_ips;
    const auto found = held.find({scope_id, address});
    // The holder must match, so a late release from a former holder can't free an address that
    // another gateway has claimed since. An unheld address or a different holder still counts as
    // success.
    if (found != held.end() && found->second == holder_id) held.erase(found);
    return {};
  });
}

}  // namespace corvel::store::mem
