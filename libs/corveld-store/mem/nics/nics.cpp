// The NICs of instances, as their lookups and pages read them; instance creation stores them.
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nics/nic_family.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

std::vector<Nic> nics_under(const Nics& nics, const std::set<Uuid>& ids) {
  std::vector<Nic> found;
  // The ids must come from an index over the same table and be read under the same lock; then each
  // one is stored and the lookup can be dereferenced. The result follows the set, in ascending id
  // order.
  for (const Uuid& id : ids) found.push_back(*nics.find(id));
  return found;
}

}  // namespace

std::unique_ptr<NicStore> make_nic_store(Frame& frame) {
  return std::make_unique<MemNics>(frame);
}

Result<Nic> MemNics::get_nic(const Uuid& id) {
  return frame_.look(reads("get_nic"), [&](const Inner& inner) -> Result<Nic> {
    return *TRY(stored(inner.net->nics, id));
  });
}

Result<Nic> MemNics::find_nic_by_ip(IpAddr address) {
  return frame_.look(reads("find_nic_by_ip"), [&](const Inner& inner) -> Result<Nic> {
    const Nic* nic = inner.net->nics.latest_with_ip(address);
    if (!nic) return not_found();
    return *nic;
  });
}

Result<Page<Nic>> MemNics::list_nics_page(NicListScope scope, std::optional<Uuid> after,
                                          uint64_t limit) {
  return frame_.look(reads("list_nics_page"), [&](const Inner& inner) -> Result<Page<Nic>> {
    const auto& nics = inner.net->nics;
    // Holds the result of an address scope. It is declared outside the visitor because `ids` may
    // refer to it until the page has been built.
    std::set<Uuid> by_address;
    // The explicit return type lets the subnet and instance branches hand back the index's own
    // set; a deduced one would copy it.
    const std::set<Uuid>& ids = std::visit(
        [&](const auto& of) -> const std::set<Uuid>& {
          using Of = std::decay_t<decltype(of)>;
          if constexpr (std::is_same_v<Of, NicListScope::Subnet>) {
            return nics.nics_by_subnet.ids(of.subnet_id);
          } else if constexpr (std::is_same_v<Of, NicListScope::Instance>) {
            return nics.nics_by_instance.ids(of.instance_id);
          } else {
            // An address gives at most one NIC. With no match the set stays empty, and the caller
            // gets an empty page rather than "not found".
            if (const Nic* nic = nics.latest_with_ip(of.address)) by_address.insert(nic->id);
            return by_address;
          }
        },
        scope.of);
    // Whatever the scope, the page is cut from a set of ids in the same way, so limits and `after`
    // behave alike for all three.
    return index_page<Nic>(ids, after, limit, MAX_PAGE,
                           [&](const Uuid& id) { return nics.find(id); });
  });
}

Result<std::vector<Nic>> MemNics::list_nics_by_subnet(const Uuid& subnet_id) {
  return frame_.look(reads("list_nics_by_subnet"),
                     [&](const Inner& inner) -> Result<std::vector<Nic>> {
                       const auto& nics = inner.net->nics;
                       // An unknown subnet has no ids in the index, so the answer is an empty list
                       // and not an error.
                       return nics_under(nics, nics.nics_by_subnet.ids(subnet_id));
                     });
}

Result<std::vector<Nic>> MemNics::list_nics_for_instance(const Uuid& instance_id) {
  return frame_.look(reads("list_nics_for_instance"),
                     [&](const Inner& inner) -> Result<std::vector<Nic>> {
                       const auto& nics = inner.net->nics;
                       return nics_under(nics, nics.nics_by_instance.ids(instance_id));
                     });
}

}  // namespace corvel::store::mem
