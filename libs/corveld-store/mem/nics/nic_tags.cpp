// NIC tags, the layer-2 segments compute nodes attach VNICs to, and the inventories in which each
// node's agent lists the tags its hardware provides.
#include <algorithm>

#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/nics/nic_family.hpp"
#include "corveld-store/mem/routines/record_name.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {

Result<NicTag> MemNics::create_nic_tag(NewNicTag request) {
  // Passed to `change` apart from the body, since checking the form of a name needs no stored
  // records.
  const auto valid_name = [&] { return check_record_name("nic_tag", request.name); };
  return frame_.change(writes("create_nic_tag"), valid_name, [&](Inner& inner) -> Result<NicTag> {
    // Read once, so a new tag has equal creation and update times.
    const Time now = frame_.now();
    const NicTag tag{.id = frame_.random_uuid(),
                     .name = std::move(request.name),
                     .description = std::move(request.description).value_or(""),
                     .mtu = request.mtu,
                     .created_at = now,
                     .updated_at = now};
    // There is no separate look at the existing names: a name already taken comes back as an error
    // from `put`, and `TRY` passes it on. Names that differ in case are different, so "external"
    // and "External" can both exist.
    TRY(inner.net->nic_tags.put(tag.id, tag));
    return tag;
  });
}

Result<NicTag> MemNics::get_nic_tag(const Uuid& id) {
  return frame_.look(reads("get_nic_tag"), [&](const Inner& inner) -> Result<NicTag> {
    return *TRY(stored(inner.net->nic_tags, id));
  });
}

Result<std::vector<NicTag>> MemNics::list_nic_tags() {
  return frame_.look(reads("list_nic_tags"),
                     [&](const Inner& inner) -> Result<std::vector<NicTag>> {
                       const auto& tags = inner.net->nic_tags;
                       std::vector<NicTag> found;
                       // Walking the name index instead of the table gives the tags in name order,
                       // with "External" before "external" because capitals sort first. Each id in
                       // the index belongs to a stored tag, so the lookup is dereferenced
                       // directly.
                       for (const auto& [name, id] : tags.nic_tag_names.entries())
                         found.push_back(*tags.find(id));
                       return found;
                     });
}

Result<Page<NicTag>> MemNics::list_nic_tags_page(std::optional<Uuid> after, uint64_t limit) {
  return frame_.look(reads("list_nic_tags_page"), [&](const Inner& inner) -> Result<Page<NicTag>> {
    // Pages go by id, which gives `after` a fixed place to resume from even if that tag has been
    // deleted in the meantime.
    return index_page<NicTag>(inner.net->nic_tags, after, limit, MAX_PAGE);
  });
}

Result<> MemNics::delete_nic_tag(const Uuid& id) {
  return frame_.change(writes("delete_nic_tag"), [&](Inner& inner) -> Result<> {
    auto& net = *inner.net;
    // Comes first so that an unknown id gives "not found"; the in-use check would find no subnets
    // for it and let it through.
    TRY(stored(net.nic_tags, id));
    // Only subnets hold a tag in place. Node inventories are not consulted, so one may still list
    // a tag that has been deleted.
    if (!net.subnets.subnets_by_nic_tag.ids(id).empty())
      return Error::of(StoreError{StoreError::NicTagInUse{id}});
    net.nic_tags.erase(id);
    return {};
  });
}

Result<> MemNics::publish_cn_nic_tags(CnNicTagInventory inventory) {
  return frame_.change(writes("publish_cn_nic_tags"), [&](Inner& inner) -> Result<> {
    // Copied out first because the inventory is moved in the next statement, where the order in
    // which the arguments are evaluated is not fixed.
    const Uuid cn = inventory.cn;
    // The inventory is stored under its node's id and replaces the previous one whole; tags
    // missing from the new inventory are not carried over.
    return inner.net->cn_nic_tags.put(cn, std::move(inventory));
  });
}

Result<std::optional<CnNicTagInventory>> MemNics::get_cn_nic_tags(const Uuid& cn) {
  return frame_.look(reads("get_cn_nic_tags"),
                     [&](const Inner& inner) -> Result<std::optional<CnNicTagInventory>> {
                       // An empty optional means that no inventory is stored for the node, which
                       // differs from a stored inventory that lists no tags.
                       return copy_if_stored(inner.net->cn_nic_tags, cn);
                     });
}

Result<std::vector<CnNicTagInventory>> MemNics::list_cn_nic_tags() {
  return frame_.look(reads("list_cn_nic_tags"),
                     [&](const Inner& inner) -> Result<std::vector<CnNicTagInventory>> {
                       std::vector<CnNicTagInventory> found;
                       // The table is keyed by node, so the inventories come out in order of node
                       // id, whatever order they were published in.
                       for (const auto& [cn, inventory] : inner.net->cn_nic_tags)
                         found.push_back(inventory);
                       return found;
                     });
}

Result<Page<CnNicTagInventory>> MemNics::list_cn_nic_tags_page(std::optional<Uuid> after,
                                                               uint64_t limit) {
  return frame_.look(
      reads("list_cn_nic_tags_page"), [&](const Inner& inner) -> Result<Page<CnNicTagInventory>> {
        return index_page<CnNicTagInventory>(inner.net->cn_nic_tags, after, limit, MAX_PAGE);
      });
}

}  // namespace corvel::store::mem
