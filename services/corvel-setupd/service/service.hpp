// The installer service, from its state directory to the banner, and then serving until its
// listener stops.
#pragma once

#include "corvel-args/command.hpp"
#include "corvel-base/result.hpp"

namespace corvel::setupd {

struct ServiceArgs;

/// What the process entry hands the command, and what it hands back: the exit status of a host
/// word, which says more than success or failure.
struct Process {
  int status = 0;
};

Result<> run_service(Process& process, const ServiceArgs& args);

/// The service's command line, whose handler is `run_service`.
extern const args::Command SERVICE;

}  // namespace corvel::setupd
