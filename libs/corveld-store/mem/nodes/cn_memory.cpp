// The per-node memory settings kept on the placement row: the reservoir and the RAM overcommit.
#include "corveld-store/mem/nodes/nodes.hpp"
#include "corveld-store/mem/placement/edit_cn_placement.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

// Both settings are overwritten together. Passing nullopt clears the stored value and does not
// mean "leave as it is", so a caller changing one must pass the other's current value too.
Result<CnPlacement> MemComputeNodes::set_cn_reservoir(const Uuid& server_uuid,
                                                      std::optional<bool> enabled,
                                                      std::optional<float> percent, Time now,
                                                      std::string updated_by) {
  return frame_.change(writes("set_cn_reservoir"), [&](Inner& inner) {
    return edit_cn_placement(*inner.compute, server_uuid, now, std::move(updated_by),
                             [&](CnPlacement& row) {
                               row.reservoir_enabled = enabled;
                               row.reservoir_percent = percent;
                             });
  });
}

// Returns the ratio that was replaced along with the edited row. If the row held 1.5 and an
// accepted 2.0 is set, the result is 1.5 and a row holding 2.0; a row without a ratio gives
// nullopt first.
Result<std::pair<std::optional<float>, CnPlacement>> MemComputeNodes::set_cn_ram_overcommit(
    const Uuid& server_uuid, std::optional<float> ratio, Time now, std::string updated_by) {
  using Changed = std::pair<std::optional<float>, CnPlacement>;
  // Looks at the argument alone and needs no stored state, so it is handed to the frame apart from
  // the change itself.
  auto check = [&] { return validate_cn_ram_overcommit(ratio); };
  return frame_.change(
      writes("set_cn_ram_overcommit"), check, [&](Inner& inner) -> Result<Changed> {
        std::optional<float> previous;
        CnPlacement row = TRY(edit_cn_placement(*inner.compute, server_uuid, now,
                                                std::move(updated_by), [&](CnPlacement& edited) {
                                                  // The old ratio has to be read here, before the next
                                                  // line overwrites it, because the row that comes
                                                  // back already holds the new one.
                                                  previous = edited.overprovision_ram;
                                                  edited.overprovision_ram = ratio;
                                                }));
        return Changed{previous, std::move(row)};
      });
}

}  // namespace corvel::store::mem
