// The snapshot of every dataset of the control-plane zone, taken before it is reprovisioned so
// that its previous data survive.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corveladm/session/zone_exec.hpp"

namespace corveladm::fleet_update {

/// The `zfs` commands that take the snapshots `tag` of the datasets in `listing` that lack them:
/// one recursive command when none has it yet, else one per missing dataset.
std::vector<std::vector<std::string>> snapshot_commands(
    const std::string& dataset, std::string_view listing, std::string_view tag,
    const std::function<bool(const std::string&)>& exists);

/// "zones/<zone>@<tag>", taken where missing; a re-run only adds what an earlier one left out.
Result<std::string> snapshot_zone(const Host& host, Uuid zone, std::string_view tag);

}  // namespace corveladm::fleet_update
