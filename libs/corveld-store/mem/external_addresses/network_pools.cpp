// Network pools: ordered lists of external ranges that an allocation walks, made under a unique
// name, listed by name and deleted whatever refers to them.
#include <algorithm>

#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

// Stores and returns pools as plain records, without resolving the ranges they list. Whether a
// member exists, is external or has a free address is decided only when an allocation walks the
// pool, so the member order given here is the order of the tries. Creation and deletion go through
// a change of the frame, the reads through a look.
Result<NetworkPool> MemExternalAddresses::create_network_pool(NewNetworkPool request) {
  const Uuid id = frame_.random_uuid();
  return frame_.change(
      writes("create_network_pool"),
      [&]() -> Result<> {
        // Runs before the state is reached, so a malformed name is refused without touching the
        // pools.
        if (auto checked = check_basics("network_pool", request.name, 63, false); !checked) {
          return as_store_error(checked.error());
        }
        return {};
      },
      [&](Inner& inner) -> Result<NetworkPool> {
        const Time now = frame_.now();
        const NetworkPool pool{.id = id,
                               .name = std::move(request.name),
                               .description = std::move(request.description),
                               .networks = std::move(request.networks),
                               .owner_silos = std::move(request.owner_silos),
                               .created_at = now,
                               .updated_at = now};
        // No name lookup precedes this, so a refusal that depends on the stored pools can only
        // come from the put.
        TRY(inner.net->network_pools.put(id, pool));
        return pool;
      });
}

Result<> MemExternalAddresses::delete_network_pool(const Uuid& id) {
  return frame_.change(writes("delete_network_pool"), [&](Inner& inner) -> Result<> {
    // Erasing reports whether the pool was there, so a second deletion gives not found.
    if (!inner.net->network_pools.erase(id)) return not_found();
    return {};
  });
}

Result<std::vector<NetworkPool>> MemExternalAddresses::list_network_pools() {
  return frame_.look(reads("list_network_pools"),
                     [](const Inner& inner) -> Result<std::vector<NetworkPool>> {
                       std::vector<NetworkPool> pools;
                       for (const auto& [id, pool] : inner.net->network_pools)
                         pools.push_back(pool);
                       // Sorted on the copies, which leaves the stored pools in their own order.
                       std::ranges::stable_sort(pools, {}, &NetworkPool::name);
                       return pools;
                     });
}

Result<NetworkPool> MemExternalAddresses::get_network_pool(const Uuid& id) {
  return frame_.look(reads("get_network_pool"), [&](const Inner& inner) -> Result<NetworkPool> {
    return *TRY(stored(inner.net->network_pools, id));
  });
}

}  // namespace corvel::store::mem
