// The one planner of resources that are either there or not: a link, an address, a route, a tag.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "host-resources/change.hpp"

namespace host_resources::resources {

using Action = std::function<corvel::Result<>()>;

/// Adds "exists" (create or noop) or, on teardown, "exists" (delete) or "absent" (noop), then,
/// when applying, runs the action that the change asks for.
corvel::Result<std::vector<change::ChangeSet>> presence_plan(change::ChangeSet set, bool teardown,
                                                             bool apply, std::string_view name,
                                                             bool exists, const Action& create,
                                                             const Action& remove);

}  // namespace host_resources::resources
