// The single entry of the three run phases: it chooses the answers-driven road (an answers
// document, or the intent that a converge finds committed) or the flag-derived one.
#pragma once

#include "corveladm/setup/opts.hpp"

namespace corveladm::setup {

Result<> run(SetupOpts opts, SetupPhase phase);

}  // namespace corveladm::setup
