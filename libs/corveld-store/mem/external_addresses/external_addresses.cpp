// Public address space as its listings read it: external ranges, the pools that walk them, and
// the floating IPs of projects and of the compute nodes that terminate them.
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/external_addresses/external_address_family.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/state/net.hpp"

namespace corvel::store::mem {
namespace {

// Copies the records of the given ids in the order of the set, ascending by id. Every id must have
// a record in `ips`, as the result of `find` is dereferenced without a check; callers therefore
// pass ids from the indexes of the same table, read within the same look.
std::vector<FloatingIp> floating_ips_under(const FloatingIps& ips, const std::set<Uuid>& ids) {
  std::vector<FloatingIp> found;
  for (const Uuid& id : ids) found.push_back(*ips.find(id));
  return found;
}

}  // namespace

// The store keeps a reference to the frame, not a copy, so the frame must outlive the store
// returned here.
std::unique_ptr<ExternalAddressStore> make_external_address_store(Frame& frame) {
  return std::make_unique<MemExternalAddresses>(frame);
}

Result<Page<Subnet>> MemExternalAddresses::list_external_subnets_page(std::optional<Uuid> after,
                                                                      uint64_t limit) {
  return frame_.look(
      reads("list_external_subnets_page"), [&](const Inner& inner) -> Result<Page<Subnet>> {
        const auto& subnets = inner.net->subnets;
        // The page is cut from the ids indexed under the external kind, so subnets of other kinds
        // take up no room in it. The lambda then turns each id into its record.
        return index_page<Subnet>(subnets.subnets_by_kind.ids(NetworkKind::External), after, limit,
                                  MAX_PAGE, [&](const Uuid& id) { return subnets.find(id); });
      });
}

Result<Page<NetworkPool>> MemExternalAddresses::list_network_pools_page(std::optional<Uuid> after,
                                                                        uint64_t limit) {
  return frame_.look(
      reads("list_network_pools_page"), [&](const Inner& inner) -> Result<Page<NetworkPool>> {
        // Pools are listed without a filter, so the table itself is paged and no id lookup is
        // needed.
        return index_page<NetworkPool>(inner.net->network_pools, after, limit, MAX_PAGE);
      });
}

Result<Page<FloatingIp>> MemExternalAddresses::list_floating_ips_page(const Uuid& project_id,
                                                                      std::optional<Uuid> after,
                                                                      uint64_t limit) {
  return frame_.look(
      reads("list_floating_ips_page"), [&](const Inner& inner) -> Result<Page<FloatingIp>> {
        const auto& ips = inner.net->floating_ips;
        // Only the floating IP table is read: the project itself is not looked up, so this body
        // has no not-found answer for an unknown one.
        return index_page<FloatingIp>(ips.floating_ips_by_project.ids(project_id), after, limit,
                                      MAX_PAGE, [&](const Uuid& id) { return ips.find(id); });
      });
}

Result<std::vector<FloatingIp>> MemExternalAddresses::list_floating_ips_in_project(
    const Uuid& project_id) {
  return frame_.look(reads("list_floating_ips_in_project"),
                     [&](const Inner& inner) -> Result<std::vector<FloatingIp>> {
                       const auto& ips = inner.net->floating_ips;
                       // Reads the same project index as the paged listing, but returns the whole
                       // set at once with neither cursor nor limit.
                       return floating_ips_under(ips, ips.floating_ips_by_project.ids(project_id));
                     });
}

Result<std::vector<FloatingIp>> MemExternalAddresses::list_floating_ips_hosted_on_cn(
    const Uuid& cn) {
  return frame_.look(reads("list_floating_ips_hosted_on_cn"),
                     [&](const Inner& inner) -> Result<std::vector<FloatingIp>> {
                       const auto& ips = inner.net->floating_ips;
                       // Differs from the project listing only in the index it reads, and is
                       // likewise unbounded.
                       return floating_ips_under(ips, ips.floating_ips_by_cn.ids(cn));
                     });
}

}  // namespace corvel::store::mem
