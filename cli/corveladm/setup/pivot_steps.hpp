// The steps of the founder pivot that talk to the control plane, in the order the pivot runs them:
// grow FoundationDB onto corvel-fdb1 (or, on a resumed pivot, prove that it has joined),
// provision corvel-corveld1 and wait until it serves from the store, wait for this host's agent
// to heartbeat against it, then retire the founder corveld and decommission corvel-fdb0.
//
// Each step makes its own client of the endpoint it is given and keeps nothing when it returns.
// A step that fails undoes nothing that the control plane has already done.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "corvel-admin-client/types/core.hpp"
#include "corvel-base/address.hpp"
#include "corvel-base/clock.hpp"
#include "corvel-base/secret.hpp"
#include "corvel-channel/types.hpp"
#include "corveladm/setup/host.hpp"
#include "corveladm/setup/plan.hpp"
#include "corveladm/setup/register_genesis.hpp"
#include "corveld-store/infra/zone_spec.hpp"

namespace corveladm::setup {

inline constexpr std::string_view FDB_SUCCESSOR_ALIAS = "corvel-fdb1";
inline constexpr std::string_view CORVELD_SUCCESSOR_ALIAS = "corvel-corveld1";

inline constexpr std::chrono::seconds STORE_READY_LIMIT{180};
inline constexpr std::chrono::seconds STORE_READY_PAUSE{2};
inline constexpr std::chrono::seconds HANDOFF_LIMIT{90};
inline constexpr std::chrono::seconds HANDOFF_FLOOR{30};
inline constexpr std::chrono::seconds HANDOFF_PAUSE{1};
inline constexpr std::chrono::seconds TEARDOWN_RETRY_LIMIT{180};
inline constexpr std::chrono::seconds TEARDOWN_RETRY_PAUSE{3};

/// What every step works with: this host, the operator's bearer, the clock it waits on and where
/// it reports.
struct PivotRun {
  const SetupHost& host;
  Secret bearer;
  Clock& clock;
  std::ostream& out;
};

/// Approves this host as a CN if need be, then plans, approves and starts the grow, and waits for
/// its operation. An empty `resolvers` leaves the zone's resolvers to the server.
Result<> pivot_grow(const PivotRun& run, const std::string& endpoint,
                    std::vector<std::string> resolvers, const Ipv4Addr& fdb1);

/// For a resumed pivot: the cluster must already be available with a reachable quorum and at
/// least two processes. One read, no retry.
Result<> pivot_verify_replacement_fdb(const PivotRun& run, const std::string& endpoint);

/// The one-shot credential with which corvel-corveld1 fetches its certificates at first boot.
/// Secret: neither printed nor logged.
Result<admin::CertBootstrapTokenIssued> mint_successor_bootstrap_token(const PivotRun& run,
                                                                       const std::string& endpoint,
                                                                       const std::string& domain,
                                                                       const Uuid& zone);

/// Provisions `spec` on this host through the control plane, and waits for the operation.
Result<> pivot_provision_corveld(const PivotRun& run, const store::InfraZoneSpec& spec,
                                 const std::string& endpoint, const std::string& image_stamp);

/// Waits until `endpoint` answers a FoundationDB status read, whatever the status says: at once,
/// then every 2 seconds, failing on the first failed read past 180 seconds.
Result<> pivot_await_store_ready(const PivotRun& run, const std::string& endpoint);

/// Waits until the control plane has seen this host's CN heartbeat after `restarted_at`, and at
/// least 30 seconds have passed since `restarted` (a monotonic instant), so that the agent's old
/// claim polls have drained. Fails past 90 seconds, or at once when the CN cannot be read.
Result<> await_pivot_agent_handoff(const PivotRun& run, Duration restarted, Time restarted_at,
                                   const std::string& endpoint, const Uuid& cn);

/// Registers the founder corveld as a genesis infra zone and tears it down through the successor,
/// riding out a successor that does not answer for up to 180 seconds.
Result<> pivot_teardown_founder_corveld(const PivotRun& run, const std::string& endpoint,
                                        const Uuid& founder, const Plan& plan,
                                        const corvel::channel::ImageEntry& image);

/// Plans, approves and starts the founder member's decommission, waits for it, and checks that
/// the remaining cluster is available with a reachable quorum.
Result<> pivot_decommission(const PivotRun& run, const std::string& endpoint,
                            const GenesisZone& fdb);

}  // namespace corveladm::setup
