// The installer runs every host tool through the platform tools' one runner, in its installer
// forms: captured for the code to read, or logged into the event log for the operator to watch.
// The service builds it once, from the gate it opened at start-up.
#pragma once

#include "host-resources/cmd/run.hpp"

namespace corvel::setupd {

using host_resources::cmd::Arguments;
using host_resources::cmd::CodeOutput;
using host_resources::cmd::Environment;
using host_resources::cmd::Runner;

}  // namespace corvel::setupd
