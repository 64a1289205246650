// What the placement engine reads about one compute node in one consistent look: the node, its
// rows, the capacity held for placements in flight and the instances it hosts. Built for each
// read and never stored.
#pragma once

#include <optional>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/compute/cn.hpp"
#include "corveld-store/compute/cn_capacity.hpp"
#include "corveld-store/compute/cn_load_summary.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/compute/cn_reservation.hpp"
#include "corveld-store/compute/instance.hpp"

namespace corvel::store {

struct CnPickSnapshot {
  Cn cn;
  std::optional<CnCapacity> capacity;
  /// The stored row, or a fresh one when the node has none.
  CnPlacement placement;
  std::vector<CnReservation> reservations;
  std::optional<CnLoadSummary> load_summary;
  /// Every instance whose host is the node, whatever its state.
  std::vector<Instance> instances;
  /// Read after everything else was gathered.
  Time taken_at;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
