// The founder pivot, the last structural step of a genesis: the hand-built founder zones
// (corvel-fdb0 and the founder corveld) are replaced by successors that the control plane itself
// provisions and owns (corvel-fdb1 and corvel-corveld1), this host's agent and the operator's
// configuration follow the control plane over, and the founders are retired through it.
//
// It keeps no state of its own: where it stands is read from the host and the control plane, so a
// run that stopped after the successors were provisioned is resumed by the caller with `resume`.
// Until the founder corveld is torn down, a failure leaves a working control plane behind.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-channel/types.hpp"
#include "corveladm/setup/dns_genesis.hpp"
#include "corveladm/setup/host.hpp"
#include "corveladm/setup/intent.hpp"
#include "corveladm/setup/pivot_addresses.hpp"
#include "corveladm/setup/plan.hpp"
#include "corveladm/setup/register_genesis.hpp"
#include "host-resources/resources/quarn.hpp"

namespace corveladm::setup {

/// The control plane that everything after the pivot talks to.
struct Survivor {
  /// Always the plaintext URL by address, also where the data center serves TLS by name.
  std::string endpoint;
  Uuid zone;
};

/// `addresses` are planned here when the caller has none; `resume` says that both successors and
/// both founders are on this host. A run whose `zones` hold no FoundationDB zone adopted its
/// cluster: nothing is pivoted and the founder is the survivor. `quarn` waits for the successor's
/// health; the waits are on `clock` and the report goes to `out`.
Result<Survivor> founder_pivot(const SetupHost& host, const Plan& plan, const Uuid& founder_corveld,
                               const std::vector<GenesisZone>& zones,
                               const corvel::channel::ImageEntry& platform,
                               const std::optional<AnswersHandoff>& handoff,
                               const std::optional<PivotAddresses>& addresses,
                               const DnsGenesis* dns, bool resume,
                               const host_resources::resources::Quarn& quarn,
                               Clock& clock = system_clock(), std::ostream& out = std::cout);

}  // namespace corveladm::setup
