// A tenant's load balancer: the spec it controls, the zones that realise it and what their nodes
// report of them, the stored record with its three counters, the create and update requests, the
// tenant's view, and the rules over them: the checks of a spec and a create request, the changes
// a stored record accepts (`apply_load_balancer_change`) and the state derived from the reports.
// The state and the refusals are the base's (`load_balancer_state.hpp`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/base/instance_tags.hpp"
#include "corveld-store/base/load_balancer_state.hpp"
#include "corveld-store/compute/package.hpp"

namespace corvel::store {

/// Whether the endpoint is reachable from outside the VPC.
enum class LbExposure { Public, Internal, Unknown };
CORVEL_DESCRIBED_ENUM(LbExposure);

enum class LbProtocol { Tcp, Http, Https, Unknown };
CORVEL_DESCRIBED_ENUM(LbProtocol);

/// The values a command line offers, in order; the catch-all `Unknown` is not among them.
std::vector<LbExposure> offered_exposures();
std::vector<LoadBalancerState> offered_load_balancer_states();

/// The statuses an HTTP probe passes on when it names none: 200.
std::vector<uint16_t> default_expected_statuses();

struct LbHttpCheck {
  std::string path;
  std::string host;
  std::vector<uint16_t> expected_statuses = default_expected_statuses();
  CORVEL_DESCRIBED;
};

struct LbHealthCheck {
  uint64_t interval_ms = 5000;
  uint64_t timeout_ms = 2000;
  uint32_t rise = 2;
  uint32_t fall = 3;
  CORVEL_DESCRIBED;
};

struct LbTagSelector {
  InstanceTags tags;  ///< An instance carries all of them.
  CORVEL_DESCRIBED;
};

struct LbPool {
  std::string name;
  uint16_t port = 0;
  std::vector<Uuid> instances;
  std::vector<LbTagSelector> selectors;
  std::optional<LbHttpCheck> http_check;  ///< Absent: members are probed by connecting.
  CORVEL_DESCRIBED;
};

struct LbRoute {
  std::optional<std::string> host;  ///< Absent: every request.
  std::string pool;
  bool websocket = false;
  CORVEL_DESCRIBED;
};

struct LbListener {
  uint16_t port = 0;
  LbProtocol protocol = LbProtocol::Unknown;
  std::vector<LbRoute> routes;
  CORVEL_DESCRIBED;
};

/// What the tenant controls; lists compare in order, tag maps by content.
struct LoadBalancerSpec {
  std::vector<LbListener> listeners;
  std::vector<LbPool> pools;
  LbHealthCheck health_check;
  CORVEL_DESCRIBED;

  /// The bounds of a stored spec; the first fault decides, pools before listeners.
  Result<> validate() const;
};

/// A route or probe host: 1 to 253 bytes of ASCII letters, digits, '-' and '.'.
Result<> validate_host(std::string_view host);

/// What was last handed to one listener process, resent byte for byte on a redelivery.
struct LbListenerDelivery {
  uint16_t port = 0;
  uint64_t revision = 0;
  std::string authority;
  std::string snapshot;
  Time expires_at;
  bool applied = false;  ///< The last report had this port serving `revision`.
  CORVEL_DESCRIBED;
};

struct LbBackendObservation {
  std::string address;  ///< "10.0.0.5:80" or "[fd00::5]:80".
  bool healthy = false;
  bool draining = false;  ///< A draining backend that is not healthy is not unhealthy.
  std::optional<std::string> host;
  CORVEL_DESCRIBED;
};

struct LbListenerObservation {
  uint16_t port = 0;
  Time observed_at;   ///< By the runtime's clock.
  std::string phase;  ///< As the status file says; "degraded" means a route without members.
  std::optional<uint64_t> generation;  ///< The revision it serves.
  bool accepting = false;
  bool expired = false;
  uint32_t healthy_backends = 0;
  std::vector<LbBackendObservation> backends;
  std::optional<std::string> rejection;
  CORVEL_DESCRIBED;
};

struct LbZoneObservation {
  Uuid zone_uuid;  ///< The `instance_id` of the incarnation it realises.
  std::vector<LbListenerObservation> listeners;
  CORVEL_DESCRIBED;
};

/// What an agent sends for the load-balancer zones on its node.
struct LbStatusReport {
  std::vector<LbZoneObservation> zones;
  CORVEL_DESCRIBED;
};

/// At most this many backends of an observation are kept.
inline constexpr size_t LB_OBSERVED_BACKENDS = 32;

/// One zone realising the load balancer.
struct LbIncarnation {
  std::optional<std::string> direct_external_link;
  Uuid instance_id;
  std::optional<Uuid> host_cn_uuid;
  Uuid image_uuid;
  std::vector<LbListenerDelivery> listeners;
  Time placed_at;
  std::vector<LbListenerObservation> observed;
  std::optional<Time> reported_at;  ///< When the last report arrived; absent until one did.
  std::optional<Time> pushed_at;
  CORVEL_DESCRIBED;
};

/// Placement requirements of the platform zone, fixed at creation.
struct LoadBalancerPlacement {
  std::optional<Uuid> cn;
  DiskClass disk_class = DiskClass::Generic;
  CORVEL_DESCRIBED;
};

struct LoadBalancerView {
  Uuid id;
  Uuid tenant_id, project_id, vpc_id, subnet_id;
  std::string name;
  std::string description;
  LbExposure exposure = LbExposure::Public;
  LoadBalancerSpec spec;
  uint64_t revision = 0;
  uint64_t generation = 0;  ///< The record's `spec_generation`.
  LoadBalancerState state = LoadBalancerState::Provisioning;
  std::optional<std::string> condition;
  std::optional<IpAddr> public_address;
  std::optional<Ipv4Addr> private_address;
  bool highly_available = false;
  Time created_at, updated_at;
  CORVEL_DESCRIBED;
};

struct LoadBalancer {
  Uuid id;
  Uuid tenant_id, project_id, vpc_id, subnet_id;
  std::string name;
  std::string description;
  LbExposure exposure = LbExposure::Public;
  uint32_t replicas = 1;
  LoadBalancerPlacement placement;
  LoadBalancerSpec spec;
  uint64_t revision = 0;         ///< Every spec change and every recompile.
  uint64_t generation = 0;       ///< Every write: the fence of every change.
  uint64_t spec_generation = 0;  ///< Spec changes only: the fence of a tenant's update.
  LoadBalancerState state = LoadBalancerState::Provisioning;
  std::optional<std::string> condition;
  std::vector<std::string> pool_notes;
  std::optional<Uuid> floating_ip_id;
  std::optional<Uuid> external_ip_id;  ///< Never beside a floating IP.
  std::vector<LbIncarnation> incarnations;
  Time created_at, updated_at;
  CORVEL_DESCRIBED;

  LoadBalancerView view(std::optional<IpAddr> public_address,
                        std::optional<Ipv4Addr> private_address) const;
};

struct NewLoadBalancer {
  std::string name;
  std::optional<std::string> description;
  Uuid subnet_id;
  LbExposure exposure = LbExposure::Public;
  std::optional<Uuid> address;  ///< A reserved external allocation for a direct frontend.
  LoadBalancerPlacement placement;
  LoadBalancerSpec spec;
  CORVEL_DESCRIBED;

  /// The name, exposure, direct address and storage class, then the spec.
  Result<> validate() const;
};

/// Request body for replacing a load balancer's spec.
struct UpdateLoadBalancer {
  LoadBalancerSpec spec;
  std::optional<uint64_t> expected_generation;  ///< The view's `generation`.
  CORVEL_DESCRIBED;
};

/// A create under an id that exists is a retry when it asks for exactly the stored record; the
/// record of another tenant or project is not found.
Result<> check_create_retry(const LoadBalancer& existing, const Uuid& tenant_id,
                            const Uuid& project_id, const NewLoadBalancer& request);

struct LoadBalancerChange {
  struct UpdateSpec {
    LoadBalancerSpec spec;
    std::optional<uint64_t> expected_generation;  ///< The `spec_generation` the tenant read.
    CORVEL_DESCRIBED;
  };
  struct SetPoolNotes {
    std::vector<std::string> pool_notes;
    CORVEL_DESCRIBED;
  };
  struct Recompile {};
  struct Transition {
    std::vector<LoadBalancerState> from;  ///< The states the caller expects; empty refuses.
    std::optional<std::string> condition;
    LoadBalancerState to = LoadBalancerState::Unknown;
    CORVEL_DESCRIBED;
  };
  struct SetIncarnations {
    std::vector<LbIncarnation> incarnations;
    std::optional<Uuid> floating_ip_id;
    CORVEL_DESCRIBED;
  };
  struct Report {
    std::vector<LbListenerObservation> observed;
    Uuid instance_id;  ///< The zone that reports.
    Time reported_at;  ///< When the report arrived.
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(LoadBalancerChange, UpdateSpec, SetPoolNotes, Recompile, Transition,
                SetIncarnations, Report);
};

/// Applies one change fenced on the `generation` the caller read. A refusal is the store's
/// "load balancer {id} {refusal}" error, or a conflict when a counter is at its largest value,
/// and leaves the record as it was.
Result<> apply_load_balancer_change(LoadBalancer& lb, uint64_t read_generation,
                                    const LoadBalancerChange& change, Time now);

struct DerivedState {
  LoadBalancerState state = LoadBalancerState::Provisioning;
  std::optional<std::string> condition;
  bool operator==(const DerivedState&) const = default;
};

/// The state and condition that the first zone's last report gives.
DerivedState derive_state(const LoadBalancer& lb);

/// Whether a change must reach the direct external NIC: only with a direct address, when the spec
/// or a zone's direct external link changed.
bool direct_policy_changed(const LoadBalancer& before, const LoadBalancer& after);

/// The direct external NIC's id: uuid v5 of "direct-external-nic" under the load balancer's id.
Uuid external_nic_id(const Uuid& load_balancer_id);

}  // namespace corvel::store
