// The reads and listings of instances.
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

/// Copies of the records of `ids`, skipping an id without one.
std::vector<Instance> records_of(const Instances& instances, const std::set<Uuid>& ids) {
  // The ids come from a `std::set`, so the result is in ascending id order. The cost follows the
  // number of ids, not the number of stored instances.
  std::vector<Instance> found;
  for (const Uuid& id : ids) {
    if (const Instance* instance = instances.find(id)) found.push_back(*instance);
  }
  return found;
}

// Visits every stored instance and copies those that `keep` accepts, so the cost grows with the
// whole table. The listings without an index use it.
template <class Keep>
std::vector<Instance> records_where(const Instances& instances, Keep&& keep) {
  std::vector<Instance> found;
  for (const auto& [id, instance] : instances) {
    if (keep(instance)) found.push_back(instance);
  }
  return found;
}

}  // namespace

Result<Instance> MemInstances::get_instance(const Uuid& id) {
  return frame_.look(reads("get_instance"), [&](const Inner& inner) -> Result<Instance> {
    // `stored` gives a pointer into the state; the dereference copies the record while the look
    // still lasts. An unknown id is an error here, unlike in the listings that scan, where no
    // match is an empty list.
    return *TRY(stored(inner.compute->instances, id));
  });
}

Result<std::vector<Instance>> MemInstances::list_all_instances() {
  return frame_.look(
      reads("list_all_instances"), [](const Inner& inner) -> Result<std::vector<Instance>> {
        return records_where(inner.compute->instances, [](const Instance&) { return true; });
      });
}

// Every filter ends in `index_page` with the same cursor, limit and cap; they differ only in where
// the ids come from. Image and compute node have an index, while a project's ids are collected by
// a scan.
Result<Page<Instance>> MemInstances::list_instances_page(const InstanceListFilter& filter,
                                                         const std::optional<Uuid>& after,
                                                         uint64_t limit) {
  return frame_.look(reads("list_instances_page"),
                     [&](const Inner& inner) -> Result<Page<Instance>> {
                       const Instances& instances = inner.compute->instances;
                       // Returns a pointer into the table, which stays valid because the page is
                       // built before the look ends.
                       const auto fetch = [&](const Uuid& id) { return instances.find(id); };
                       switch (filter.by) {
                         case InstanceListFilter::By::Image:
                           return index_page<Instance>(instances.instances_by_image.ids(filter.id),
                                                       after, limit, MAX_PAGE, fetch);
                         case InstanceListFilter::By::Cn:
                           return index_page<Instance>(instances.instances_by_cn.ids(filter.id),
                                                       after, limit, MAX_PAGE, fetch);
                         case InstanceListFilter::By::Project:
                           // Leaves the switch for the scan below.
                           break;
                       }
                       // All matching ids are gathered before the page is cut, so each page costs
                       // a full pass: a page of 10 among 5000 stored instances still visits all
                       // 5000.
                       std::vector<Uuid> ids;
                       for (const auto& [id, instance] : instances) {
                         if (instance.project_id == filter.id) ids.push_back(id);
                       }
                       return index_page<Instance>(std::move(ids), after, limit, MAX_PAGE, fetch);
                     });
}

Result<std::vector<Instance>> MemInstances::list_instances_by_cn(const Uuid& cn_id) {
  return frame_.look(reads("list_instances_by_cn"),
                     [&](const Inner& inner) -> Result<std::vector<Instance>> {
                       const Instances& instances = inner.compute->instances;
                       return records_of(instances, instances.instances_by_cn.ids(cn_id));
                     });
}

// Reads `host_cn_uuid` from each record, where `list_instances_by_cn` goes through the
// `instances_by_cn` index. The scan is slower but does not depend on that index.
Result<std::vector<Instance>> MemInstances::list_instances_for_cn(const Uuid& cn_id) {
  return frame_.look(
      reads("list_instances_for_cn"), [&](const Inner& inner) -> Result<std::vector<Instance>> {
        return records_where(inner.compute->instances,
                             [&](const Instance& i) { return i.host_cn_uuid == cn_id; });
      });
}

Result<std::vector<Instance>> MemInstances::list_instances_by_image(const Uuid& image_id) {
  return frame_.look(reads("list_instances_by_image"),
                     [&](const Inner& inner) -> Result<std::vector<Instance>> {
                       const Instances& instances = inner.compute->instances;
                       return records_of(instances, instances.instances_by_image.ids(image_id));
                     });
}

// Scans, as the project filter of `list_instances_page` does, but returns every match at once with
// no cap. A project that does not exist gives an empty list, because the project itself is not
// looked up.
Result<std::vector<Instance>> MemInstances::list_instances_in_project(const Uuid& project_id) {
  return frame_.look(
      reads("list_instances_in_project"), [&](const Inner& inner) -> Result<std::vector<Instance>> {
        return records_where(inner.compute->instances,
                             [&](const Instance& i) { return i.project_id == project_id; });
      });
}

}  // namespace corvel::store::mem
