// The body of `corveladm update`: which of its roads a run takes, and in which order.
#pragma once

#include "corvel-base/clock.hpp"
#include "corveladm/update/components.hpp"

namespace corveladm::update {

Result<> run(UpdateOpts opts, Clock& clock);

}  // namespace corveladm::update
