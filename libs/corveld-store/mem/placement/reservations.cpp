// Reservations held on approved nodes, the load rollups, and the pick snapshot that reads a node
// and everything placement needs of it in one look.
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/placement/placement.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {
namespace {

/// The reservations of one node, or of every node: the table is kept by node first.
std::vector<CnReservation> reservations_of(const CnReservations& table,
                                           const std::optional<Uuid>& server_uuid) {
  std::vector<CnReservation> held;
  const auto& records = table.records();
  // Keys sort by node and then by saga, so one node's reservations lie side by side. The scan
  // seeks the first of them instead of walking the whole table; without a node it starts at the
  // beginning.
  auto at = server_uuid ? records.lower_bound({*server_uuid, Uuid{}}) : records.begin();
  for (; at != records.end(); ++at) {
    // The first key of another node ends the run. With no node given this never fires, and the
    // loop copies the table to its end.
    if (server_uuid && at->first.first != *server_uuid) break;
    held.push_back(at->second);
  }
  return held;
}

}  // namespace

Result<std::optional<CnLoadSummary>> MemPlacement::get_cn_load_summary(const Uuid& server_uuid) {
  return frame_.look(reads("get_cn_load_summary"),
                     [&](const Inner& inner) -> Result<std::optional<CnLoadSummary>> {
                       return copy_if_stored(inner.compute->cn_load_summaries, server_uuid);
                     });
}

Result<> MemPlacement::put_cn_load_summary(CnLoadSummary summary) {
  return frame_.change(writes("put_cn_load_summary"), [&](Inner& inner) -> Result<> {
    // Copied before the move below, which may leave the summary without its id.
    const Uuid id = summary.server_uuid;
    return inner.compute->cn_load_summaries.put(id, std::move(summary));
  });
}

Result<std::vector<CnLoadSummary>> MemPlacement::list_cn_load_summaries() {
  return frame_.look(reads("list_cn_load_summaries"),
                     [](const Inner& inner) -> Result<std::vector<CnLoadSummary>> {
                       std::vector<CnLoadSummary> rows;
                       for (const auto& [id, row] : inner.compute->cn_load_summaries)
                         rows.push_back(row);
                       return rows;
                     });
}

Result<> MemPlacement::reserve_cn_capacity(CnReservation reservation) {
  return frame_.change(writes("reserve_cn_capacity"), [&](Inner& inner) -> Result<> {
    ComputeArea& compute = *inner.compute;
    // An unregistered node ends the call here with "not found", before its state or any
    // reservation is looked at.
    const Cn& cn = *TRY(stored(compute.cns, reservation.server_uuid));
    // Only an approved node passes; a pending or disabled one is a conflict. The check sees just
    // the node, so the amounts asked for are not compared with its capacity row.
    TRY(check_reservable(cn));
    // Built while the reservation is still whole, since it is moved into the table below.
    const ReservationKey key{reservation.server_uuid, reservation.saga_id};
    // A saga that asks twice for the same node is refused, and its first reservation stays as it
    // was. The node is part of the key, so the same saga may hold others elsewhere.
    if (compute.cn_reservations.contains(key)) return reservation_exists(key.first, key.second);
    return compute.cn_reservations.put(key, std::move(reservation));
  });
}

Result<> MemPlacement::release_cn_reservation(const Uuid& server_uuid, const Uuid& saga_id) {
  return frame_.change(writes("release_cn_reservation"), [&](Inner& inner) -> Result<> {
    // Releasing what is not held is an error, so a second release fails. The node's state is not
    // consulted: a reservation can still be released after its node was disabled.
    if (!inner.compute->cn_reservations.erase({server_uuid, saga_id})) return not_found();
    return {};
  });
}

Result<std::vector<CnReservation>> MemPlacement::list_cn_reservations(
    const std::optional<Uuid>& server_uuid) {
  return frame_.look(reads("list_cn_reservations"),
                     [&](const Inner& inner) -> Result<std::vector<CnReservation>> {
                       return reservations_of(inner.compute->cn_reservations, server_uuid);
                     });
}

Result<std::optional<CnPickSnapshot>> MemPlacement::get_cn_pick_snapshot(const Uuid& server_uuid) {
  return frame_.look(
      reads("get_cn_pick_snapshot"),
      [&](const Inner& inner) -> Result<std::optional<CnPickSnapshot>> {
        // All parts are read inside this one callback, so they describe the same state; separate
        // calls could have a write fall between them.
        const ComputeArea& compute = *inner.compute;
        const Cn* cn = compute.cns.find(server_uuid);
        // The node decides: without it the answer is empty, even when capacity or placement rows
        // exist under its id.
        if (!cn) return std::nullopt;
        CnPickSnapshot snapshot{.cn = *cn};
        snapshot.capacity = copy_if_stored(compute.cn_capacities, server_uuid);
        auto row = copy_if_stored(compute.cn_placements, server_uuid);
        // Falls back to a fresh row as `get_cn_placement` does, and does not store it. A missing
        // capacity or load summary is left empty instead.
        snapshot.placement = row ? *row : CnPlacement::fresh(server_uuid, frame_.now(), "");
        snapshot.reservations = reservations_of(compute.cn_reservations, server_uuid);
        snapshot.load_summary = copy_if_stored(compute.cn_load_summaries, server_uuid);
        // Instances are keyed by their own id, so finding those of one node means walking all of
        // them. The cost grows with the whole table, not with the node.
        for (const auto& [id, instance] : compute.instances) {
          if (instance.host_cn_uuid == server_uuid) snapshot.instances.push_back(instance);
        }
        snapshot.taken_at = frame_.now();
        return snapshot;
      });
}

}  // namespace corvel::store::mem
