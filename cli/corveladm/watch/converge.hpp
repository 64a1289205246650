// The watch on the intent reconciler. All the work is the server's, so a watch that ends early
// leaves convergence running, and may simply be begun again.
#pragma once

#include <functional>

#include "corvel-base/clock.hpp"
#include "corveladm/names.hpp"

namespace corveladm::intent {

/// Publishes the release channel that only this machine can see, for a reconciler that cannot.
/// Its failure ends the watch.
using ChannelPublisher = std::function<Result<>()>;

/// Wakes the reconciler and prints each step as it changes, until the committed intent is at its
/// fixed point. Rides out a server that is away and a token that expires, and gives up after twenty
/// minutes in which nothing has changed.
///
/// The status tells of the last completed pass. Right after an approval that is still a pass toward
/// the revision before, so one older than `revision` does not end the watch.
///
/// When the reconciler reports its "channel-publish" step blocked, a given `publish` runs, once in
/// a watch, and the reconciler is woken again.
Result<> watch_converge(const Client& client, Clock& clock, uint64_t revision,
                        const ChannelPublisher& publish = {});

}  // namespace corveladm::intent
