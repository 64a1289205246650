// The placement family of the in-memory store, in `ComputeArea`: the rows placement reads of each
// node (placement_rows.cpp) and the reservations, load rollups and pick snapshot
// (reservations.cpp).
#pragma once

#include "corveld-store/contract/placement_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Holds no rows itself: each call is one `look` or one `change` on the frame, and the rows live in
// the state handed to that callback. Results are therefore copies.
class MemPlacement final : public PlacementStore {
 public:
  // Keeps a reference, so the frame has to outlive this object.
  explicit MemPlacement(Frame& frame) : frame_(frame) {}

  Result<std::optional<CnCapacity>> get_cn_capacity(const Uuid& server_uuid) override;
  Result<> put_cn_capacity(CnCapacity capacity) override;
  Result<std::vector<CnCapacity>> list_cn_capacities() override;

  // Answers a fresh row when none is stored, where the capacity and load reads answer an empty
  // optional.
  Result<CnPlacement> get_cn_placement(const Uuid& server_uuid) override;
  // Refuses pins that contradict each other and drops any fault domain provenance given.
  Result<> put_cn_placement(CnPlacement placement) override;
  Result<std::vector<CnPlacement>> list_cn_placements() override;
  Result<CnPlacement> set_cn_placement_labels(const Uuid& server_uuid,
                                              std::map<std::string, std::string> labels, Time now,
                                              std::string updated_by) override;
  Result<CnPlacement> set_cn_placement_traits(const Uuid& server_uuid, Traits traits, Time now,
                                              std::string updated_by) override;
  Result<CnPlacement> merge_cn_placement_label(const Uuid& server_uuid, std::string key,
                                               std::string value, Time now,
                                               std::string updated_by) override;
  // An empty optional means there was nothing to do: the node has no row, or its labels were split
  // before.
  Result<std::optional<std::vector<std::pair<std::string, std::string>>>> split_cn_placement_labels(
      const Uuid& server_uuid, std::vector<std::string> keys, Time now) override;

  Result<std::optional<CnLoadSummary>> get_cn_load_summary(const Uuid& server_uuid) override;
  Result<> put_cn_load_summary(CnLoadSummary summary) override;
  Result<std::vector<CnLoadSummary>> list_cn_load_summaries() override;

  // Needs an approved node, and takes one reservation for each pair of node and saga.
  Result<> reserve_cn_capacity(CnReservation reservation) override;
  Result<> release_cn_reservation(const Uuid& server_uuid, const Uuid& saga_id) override;
  Result<std::vector<CnReservation>> list_cn_reservations(
      const std::optional<Uuid>& server_uuid) override;

  // Empty for a node that is not registered, even if other rows exist under its id.
  Result<std::optional<CnPickSnapshot>> get_cn_pick_snapshot(const Uuid& server_uuid) override;

 private:
  Frame& frame_;
};

}  // namespace corvel::store::mem
