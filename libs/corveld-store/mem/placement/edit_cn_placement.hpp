// The one way a node's placement row is edited, for the placement and compute-node families: the
// stored row, or a fresh one when the node has none (the node need not be registered), changed by
// `edit`, stamped and stored again.
#pragma once

#include <string>
#include <utility>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/compute/cn_placement.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

/// Runs under the caller's write lock and gives the row as stored.
template <class Edit>
Result<CnPlacement> edit_cn_placement(ComputeArea& compute, const Uuid& server_uuid, Time now,
                                      std::string updated_by, Edit&& edit) {
  const auto stored = compute.cn_placements.find(server_uuid);
  CnPlacement row = stored != compute.cn_placements.end()
                        ? stored->second
                        : CnPlacement::fresh(server_uuid, now, "");
  edit(row);
  row.updated_at = now;
  row.updated_by = std::move(updated_by);
  compute.cn_placements.insert_or_assign(server_uuid, row);
  return row;
}

}  // namespace corvel::store::mem
