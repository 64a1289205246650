// The wait for the boot services' copies of the channel to reach the run's target, since the
// nodes update from them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/clock.hpp"
#include "corveladm/release/fleet_state.hpp"

namespace corveladm::fleet_update {

inline constexpr Duration MIRROR_POLL = 5s;
inline constexpr Duration MIRROR_PATIENCE = 600s;

/// A boot service that has a control address, and so serves the nodes a channel copy.
struct Mirror {
  std::string name;
  Ipv4Addr address;
};

/// The active boot services that have a control address, in listing order.
std::vector<Mirror> mirrors_of(const release::FleetState& fleet);

/// The body of a GET, or why there is none.
using Fetch = std::function<Result<std::string>(const std::string& url)>;

/// Passes over every mirror until all are at the target, printing a mirror's status each time it
/// changes; fails when some are still short of it after `MIRROR_PATIENCE`.
Result<> wait_for_mirrors(const std::vector<Mirror>& mirrors,
                          const std::optional<std::string>& revision,
                          const std::optional<std::string>& target_agent, const Fetch& fetch,
                          Clock& clock);

}  // namespace corveladm::fleet_update
