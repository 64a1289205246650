// What the placement engine reads about each compute node: the operator's placement row, the
// capacity its agent reports, its load rollup, the capacity held for placements in flight, and
// the pick snapshot that gathers them in one look. Rows may be kept for any server uuid.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/base/traits.hpp"
#include "corveld-store/compute/cn_capacity.hpp"
#include "corveld-store/compute/cn_load_summary.hpp"
#include "corveld-store/compute/cn_pick_snapshot.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/cn_reservation.hpp"

namespace corvel::store {

class PlacementStore {
 public:
  virtual ~PlacementStore();

  // Capacity rows, replaced whole by the node's agent.

  virtual Result<std::optional<CnCapacity>> get_cn_capacity(const Uuid& server_uuid) = 0;
  virtual Result<> put_cn_capacity(CnCapacity capacity) = 0;
  virtual Result<std::vector<CnCapacity>> list_cn_capacities() = 0;

  // Placement rows. A node without one reads as a fresh row, which is not stored.

  virtual Result<CnPlacement> get_cn_placement(const Uuid& server_uuid) = 0;
  /// Stores the row whole, without a fault-domain provenance; a tenant and a silo pin together
  /// must agree.
  virtual Result<> put_cn_placement(CnPlacement placement) = 0;
  virtual Result<std::vector<CnPlacement>> list_cn_placements() = 0;
  /// Replace the labels, or the traits, whole.
  virtual Result<CnPlacement> set_cn_placement_labels(const Uuid& server_uuid,
                                                      std::map<std::string, std::string> labels,
                                                      Time now, std::string updated_by) = 0;
  virtual Result<CnPlacement> set_cn_placement_traits(const Uuid& server_uuid, Traits traits,
                                                      Time now, std::string updated_by) = 0;
  /// Sets one label, the others kept.
  virtual Result<CnPlacement> merge_cn_placement_label(const Uuid& server_uuid, std::string key,
                                                       std::string value, Time now,
                                                       std::string updated_by) = 0;
  /// Moves the keys an older row held as traits to its labels, once: none when the node has no
  /// row or its row is split already, else the moved keys with their label values.
  virtual Result<std::optional<std::vector<std::pair<std::string, std::string>>>>
  split_cn_placement_labels(const Uuid& server_uuid, std::vector<std::string> keys, Time now) = 0;

  // Load rollups, replaced whole by the materializer.

  virtual Result<std::optional<CnLoadSummary>> get_cn_load_summary(const Uuid& server_uuid) = 0;
  virtual Result<> put_cn_load_summary(CnLoadSummary summary) = 0;
  virtual Result<std::vector<CnLoadSummary>> list_cn_load_summaries() = 0;

  // Reservations: capacity a saga holds on an approved node until it releases it.

  virtual Result<> reserve_cn_capacity(CnReservation reservation) = 0;
  virtual Result<> release_cn_reservation(const Uuid& server_uuid, const Uuid& saga_id) = 0;
  /// Every reservation, or those of one node.
  virtual Result<std::vector<CnReservation>> list_cn_reservations(
      const std::optional<Uuid>& server_uuid) = 0;

  /// The node and everything placement reads of it, in one look; none for a node not registered.
  virtual Result<std::optional<CnPickSnapshot>> get_cn_pick_snapshot(const Uuid& server_uuid) = 0;
};

}  // namespace corvel::store
