// The watch on the intent reconciler. All the work is the server's, so a watch that ends early
// leaves convergence running, and may simply be begun again.
#pragma once

#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"

namespace corveladm::intent {

/// Wakes the reconciler and prints each step as it changes, until the committed intent is at its
/// fixed point. Rides out a server that is away and a token that expires, and gives up after twenty
/// minutes in which nothing has changed.
///
/// The status tells of the last completed pass. Right after an approval that is still a pass toward
/// the revision before, so one older than `revision` does not end the watch.
Result<> watch_converge(const Client& client, Clock& clock, uint64_t revision);

}  // namespace corveladm::intent
