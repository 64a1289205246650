// The checks of the network that the answers depend on, run before the operator approves them:
// whether the planned addresses are free, whether DHCP gives the console a lease of its own,
// whether the gateway, the DNS servers and a time server answer, whether the ports carry the
// networks' frames, and where the control plane comes from. One run at a time, in arrival order;
// nothing is kept, and the only host change is the short-lived DHCP probe, removed again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-config-core/answers/answers.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corvel-setupd/api/documents.hpp"
#include "corvel-setupd/service/network/probes.hpp"
#include "corvel-setupd/service/runner.hpp"

namespace corvel::setupd::preflight {

struct RunInputs {
  const config::Answers& answers;
  const config::Plan& plan;
  const config::Facts& facts;
  const std::optional<std::string>& admin_nic_mac;
  /// The control plane comes from an image directory, not a download.
  bool from_media = false;
};

std::vector<api::PreflightCheck> run(const Runner& runner, const RunInputs& inputs);

/// The machine's and the console's addresses, or the console's own DHCP lease.
std::vector<api::PreflightCheck> address_checks(const Runner& runner, const RunInputs& inputs,
                                                const std::vector<Current>& current);
api::PreflightCheck gateway_check(const Runner& runner, const config::Plan& plan,
                                  const std::vector<Current>& current);
api::PreflightCheck dns_check(const std::vector<Ipv4Addr>& resolvers, bool from_media);

}  // namespace corvel::setupd::preflight
