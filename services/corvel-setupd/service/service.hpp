// The installer service, from its state directory to the banner, and then serving until its
// listener stops.
#pragma once

#include "corvel-base/result.hpp"

namespace corvel::setupd {

struct ServiceArgs;

/// What the process entry hands the command; the service needs nothing of it.
struct Process {};

Result<> run_service(Process& process, const ServiceArgs& args);

}  // namespace corvel::setupd
