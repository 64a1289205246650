// The capacity and placement rows of each node: reads, whole writes and the edits of labels and
// traits.
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/placement/edit_cn_placement.hpp"
#include "corveld-store/mem/placement/placement.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

/// Copies of every row of a table.
template <class Record, class Table>
std::vector<Record> every_row(const Table& table) {
  // The rows are copied because the result outlives the look it is read in. They come in the
  // table's own iteration order.
  std::vector<Record> rows;
  rows.reserve(table.size());
  for (const auto& [id, row] : table) rows.push_back(row);
  return rows;
}

}  // namespace

// Callers get only the contract type; the frame is kept by reference and has to outlive the store
// returned.
std::unique_ptr<PlacementStore> make_placement_store(Frame& frame) {
  return std::make_unique<MemPlacement>(frame);
}

Result<std::optional<CnCapacity>> MemPlacement::get_cn_capacity(const Uuid& server_uuid) {
  return frame_.look(reads("get_cn_capacity"),
                     [&](const Inner& inner) -> Result<std::optional<CnCapacity>> {
                       // A node without a capacity row gives an empty optional, so callers can
                       // tell "not reported" from an error.
                       return copy_if_stored(inner.compute->cn_capacities, server_uuid);
                     });
}

Result<> MemPlacement::put_cn_capacity(CnCapacity capacity) {
  return frame_.change(writes("put_cn_capacity"), [&](Inner& inner) -> Result<> {
    // The id is copied before the record is moved. Arguments of one call are evaluated in no fixed
    // order, so reading the id beside the move could read a record already emptied.
    const Uuid id = capacity.server_uuid;
    return inner.compute->cn_capacities.put(id, std::move(capacity));
  });
}

Result<std::vector<CnCapacity>> MemPlacement::list_cn_capacities() {
  return frame_.look(reads("list_cn_capacities"),
                     [](const Inner& inner) -> Result<std::vector<CnCapacity>> {
                       return every_row<CnCapacity>(inner.compute->cn_capacities);
                     });
}

Result<CnPlacement> MemPlacement::get_cn_placement(const Uuid& server_uuid) {
  return frame_.look(reads("get_cn_placement"), [&](const Inner& inner) -> Result<CnPlacement> {
    if (auto row = copy_if_stored(inner.compute->cn_placements, server_uuid)) return *row;
    // Built for this answer and not stored, since a look gets the state as const. Until an edit
    // stores a row, each read stamps the current time anew.
    return CnPlacement::fresh(server_uuid, frame_.now(), "");
  });
}

Result<> MemPlacement::put_cn_placement(CnPlacement placement) {
  return frame_.change(writes("put_cn_placement"), [&](Inner& inner) -> Result<> {
    // Whatever provenance the caller sends is dropped. As the row is replaced whole, one held by
    // the stored row goes as well.
    placement.fault_domain_provenance.reset();
    // Stays empty both when no tenant is pinned and when the pinned tenant is not stored.
    // `check_placement_pins` also gets the placement, which still tells the two apart.
    std::optional<Uuid> tenant_silo;
    if (placement.pinned_tenant_uuid) {
      if (const Tenant* tenant = inner.tenancy->tenants.find(*placement.pinned_tenant_uuid)) {
        tenant_silo = tenant->silo_id;
      }
    }
    // Has to come before the write: `TRY` returns on a conflict, and the table is then untouched.
    TRY(check_placement_pins(placement, tenant_silo));
    const Uuid id = placement.server_uuid;
    // Unlike the edits below, this stores `updated_at` and `updated_by` as the caller gave them.
    // The node itself is not looked up, so it need not be registered.
    inner.compute->cn_placements.insert_or_assign(id, std::move(placement));
    return {};
  });
}

Result<std::vector<CnPlacement>> MemPlacement::list_cn_placements() {
  return frame_.look(reads("list_cn_placements"),
                     [](const Inner& inner) -> Result<std::vector<CnPlacement>> {
                       return every_row<CnPlacement>(inner.compute->cn_placements);
                     });
}

Result<CnPlacement> MemPlacement::set_cn_placement_labels(const Uuid& server_uuid,
                                                          std::map<std::string, std::string> labels,
                                                          Time now, std::string updated_by) {
  return frame_.change(writes("set_cn_placement_labels"), [&](Inner& inner) {
    // Replaces the whole label map, so an empty map clears it. `edit_cn_placement` calls the
    // lambda once, which is why the labels can be moved out of the parameter.
    return edit_cn_placement(*inner.compute, server_uuid, now, std::move(updated_by),
                             [&](CnPlacement& row) { row.labels = std::move(labels); });
  });
}

Result<CnPlacement> MemPlacement::set_cn_placement_traits(const Uuid& server_uuid, Traits traits,
                                                          Time now, std::string updated_by) {
  return frame_.change(writes("set_cn_placement_traits"), [&](Inner& inner) {
    // Only the traits are replaced; labels and pins of a stored row carry over.
    return edit_cn_placement(*inner.compute, server_uuid, now, std::move(updated_by),
                             [&](CnPlacement& row) { row.traits = std::move(traits); });
  });
}

Result<CnPlacement> MemPlacement::merge_cn_placement_label(const Uuid& server_uuid, std::string key,
                                                           std::string value, Time now,
                                                           std::string updated_by) {
  return frame_.change(writes("merge_cn_placement_label"), [&](Inner& inner) {
    // Overwrites the key if it is there and leaves the others: {a: 1, b: 2} merged with a = 9
    // gives {a: 9, b: 2}.
    return edit_cn_placement(
        *inner.compute, server_uuid, now, std::move(updated_by),
        [&](CnPlacement& row) { row.labels.insert_or_assign(std::move(key), std::move(value)); });
  });
}

Result<std::optional<std::vector<std::pair<std::string, std::string>>>>
MemPlacement::split_cn_placement_labels(const Uuid& server_uuid, std::vector<std::string> keys,
                                        Time now) {
  using Moved = std::optional<std::vector<std::pair<std::string, std::string>>>;
  return frame_.change(writes("split_cn_placement_labels"), [&](Inner& inner) -> Result<Moved> {
    const auto stored = inner.compute->cn_placements.find(server_uuid);
    // Unlike the other edits, a split makes no row for a node that has none. The `labels_split`
    // check makes a repeated call change nothing, whatever keys it names.
    if (stored == inner.compute->cn_placements.end() || stored->second.labels_split) return Moved{};
    // A reference into the table, so the split and the new time land in the stored row without a
    // write back.
    CnPlacement& row = stored->second;
    auto moved = row.split_labels(keys);
    // Only the time is stamped. There is no editor to name, so `updated_by` keeps whoever edited
    // the row last.
    row.updated_at = now;
    return Moved{std::move(moved)};
  });
}

}  // namespace corvel::store::mem
