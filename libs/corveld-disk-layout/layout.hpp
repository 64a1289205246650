// The pool layout that a compute node's layout tool would build on the disks it announced: its
// automatic choice (`propose`), or an operator's choice tried on the same disks (`validate`).
//
// The inputs know nothing of solid-state, removable or mounted disks, so every disk counts as
// spinning, fixed and unmounted, and the result is advisory: the tool on the node is authoritative,
// and only the keyword, width and spare count that the operator confirms bind it. Every function
// here is pure; a failure carries a `LayoutError`.
#pragma once

#include <optional>
#include <vector>

#include "corvel-base/result.hpp"
#include "corveld-disk-layout/types.hpp"

namespace corveld_disk_layout {

using types::DiskInfo;
using types::DiskLayoutChoice;
using types::LayoutKind;
using types::ProposedLayout;

/// No keyword, automatic width and spares, cache on.
corvel::Result<ProposedLayout> propose(const std::vector<DiskInfo>& disks);

/// Refuses a fixed width below 2, then computes on the disks the choice does not exclude.
corvel::Result<ProposedLayout> validate(const std::vector<DiskInfo>& disks,
                                        const DiskLayoutChoice& choice);

corvel::Result<ProposedLayout> compute(const std::vector<DiskInfo>& disks,
                                       std::optional<LayoutKind> layout,
                                       std::optional<uint32_t> spares, bool cache,
                                       std::optional<uint32_t> width);

}  // namespace corveld_disk_layout
