// The converge stage of setup: the control plane that a converge talks to, its preview, and the
// run that checks the committed intent, points this host at that control plane, and follows the
// reconciler to its fixed point. Convergence itself is the control plane's work, so every step
// here may be repeated.
#pragma once

#include <string>

#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/host.hpp"
#include "corveladm/setup/intent.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

/// The founder corveld's service URL when no founder pivot happens (a single-node data center, or
/// an adopted cluster of several FoundationDB peers), else the replacement's. By name over TLS
/// when the DNS block has ACME enabled, else by address.
Result<std::string> converge_endpoint(const Plan& plan, const DnsGenesis* dns);

/// Prints what a converge would do and where; resolves no session and changes nothing.
Result<> converge_dry_run(const Plan& plan, const DnsGenesis* dns);

/// With an answers handoff, first refuses a committed intent made from other answers. Publishes
/// an image-directory channel when the reconciler waits for it, with the object store's live
/// credentials from `host`.
Result<> run_converge(const Plan& plan, const DnsGenesis* dns, const AnswersHandoff* handoff,
                      const SetupHost& host);

}  // namespace corveladm::setup
