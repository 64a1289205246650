// The guard that keeps an update from reprovisioning a founder zone that an unfinished founder
// pivot is about to retire.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "corveladm/names.hpp"

namespace corveladm::update {

/// A zone's uuid by its alias on this host; nothing when there is none.
using ZoneLookup = std::function<Result<std::optional<Uuid>>(std::string_view alias)>;

/// Refuses while a founder zone and its replacement both exist, saying whether setup can finish
/// the pivot. Changes nothing; the first lookup that fails ends it.
Result<> refuse_unfinished_founder_pivot(const ZoneLookup& lookup);

}  // namespace corveladm::update
