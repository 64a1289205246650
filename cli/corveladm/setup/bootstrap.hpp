// The genesis bootstrap: turns a resolved plan into a running control plane on the first
// headnode. It declares the host resources of genesis (the founder FoundationDB zone and its
// database, the founder corveld zone, the node agent), applies them, preserves the founder's
// one-time root password, signs the operator in, registers the zones, imports approved answers,
// and hands over to the founder pivot.
//
// It keeps no state of its own between runs: every step finds what an earlier run left on the
// host or in the control plane and goes on from there, so the order of the steps is the recovery
// plan. A dry run changes nothing.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "corvel-channel/types.hpp"
#include "corvel-config-core/plan/dns.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/intent.hpp"
#include "corveladm/setup/plan.hpp"

namespace corveladm::setup {

using corvel::config::DnsProviderPlan;

struct BootstrapInputs {
  const Plan& plan;
  /// The channel's `corvel-platform`.
  const corvel::channel::ImageEntry& platform;
  /// The channel's agents, by name.
  const std::map<std::string, corvel::channel::AgentEntry>& agents;
  const std::optional<AnswersHandoff>& handoff;
  const std::optional<DnsGenesis>& dns;
  bool dry_run = false;
  bool assume_yes = false;
  bool force_skip_dns_preflight = false;
  bool force_skip_cert_gate = false;
  const std::optional<DnsProviderPlan>& dns01;
  /// An incomplete founder pivot was found that the pivot may resume.
  bool resume_pivot = false;
};

Result<> run_bootstrap(const BootstrapInputs& in);

/// Whether the run creates a founder database to rearrange: not for a single-node data center,
/// nor for an adopted cluster of several peers.
bool founder_pivot_runs(const Plan& plan);

/// The founder corveld's host name, on a single-node data center with a console name that is
/// not an address: the console name's first label.
std::optional<std::string> founder_hostname(const Plan& plan);

/// Sets the payload's "hostname" as `founder_hostname` says.
void set_founder_hostname(corvel::record::Value& payload, const Plan& plan);

}  // namespace corveladm::setup
