// A silo's external IP addresses: the address record with its kind, state and binding, the create
// request, the silo's billing switches, a tenant's count against its ceiling and the usage-event
// log; and the rules over them: the create checks and refusals, the start of a release, and the
// binding of a reserved address to a load balancer that uses it as its direct public address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"
#include "corveld-store/base/limits.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/net/nics.hpp"
#include "corveld-store/net/subnet.hpp"
#include "corveld-store/services/load_balancer.hpp"

namespace corvel::store {

enum class ExternalIpKind { Reserved, Auto };
CORVEL_DESCRIBED_ENUM(ExternalIpKind);

enum class ExternalIpState { Held, Binding, Bound, Unbinding, Releasing };
CORVEL_DESCRIBED_ENUM(ExternalIpState);

/// What an hour of holding the address is charged as.
enum class ExternalIpUse { Idle, LoadBalancer, NatGateway, Instance };
CORVEL_DESCRIBED_ENUM(ExternalIpUse);

struct ExternalIpConsumer {
  struct LoadBalancer {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  struct NatGateway {
    Uuid id;
    CORVEL_DESCRIBED;
  };
  struct Instance {
    Uuid id;
    Uuid nic_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(ExternalIpConsumer, LoadBalancer, NatGateway, Instance);
};

struct ExternalIpBinding {
  ExternalIpConsumer consumer;
  uint64_t generation = 0;  ///< The address's generation when the binding was made.
  Time since;
  CORVEL_DESCRIBED;
};

struct ExternalIp {
  Uuid id;
  Uuid silo_id, tenant_id, project_id;
  std::string name;
  std::string description;
  ExternalIpKind kind = ExternalIpKind::Reserved;
  ExternalIpState state = ExternalIpState::Held;
  IpAddr address;
  Uuid network_id;  ///< The external subnet it came from.
  std::optional<Uuid> external_nic_tag;
  std::optional<ExternalIpBinding> binding;
  uint64_t generation = 0;            ///< Every binding change.
  std::optional<Time> releasable_at;  ///< When a releasing address may return to the pool.
  Time created_at, updated_at;
  CORVEL_DESCRIBED;

  ExternalIpUse address_use() const;
};

struct NewExternalIp {
  std::string name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;

  /// The name only.
  Result<> validate() const;
};

/// Per-silo billing switches; an absent record charges nothing.
struct SiloExternalIpPolicy {
  bool charge_idle_external_ips = false;
  bool charge_load_balancer_ips = false;
  bool charge_nat_gateway_ips = false;
  bool charge_instance_ips = false;
  CORVEL_DESCRIBED;
};

struct ExternalIpUsage {
  uint64_t held = 0;
  Limit limit;
  LimitSource limit_source = LimitSource::TrialPlan;
  CORVEL_DESCRIBED;
};

struct ExternalIpEventKind {
  struct Allocated {};
  struct Bound {
    ExternalIpConsumer consumer;
    CORVEL_DESCRIBED;
  };
  struct Unbound {};
  struct Converted {
    ExternalIpKind to = ExternalIpKind::Reserved;
    CORVEL_DESCRIBED;
  };
  struct Releasing {};
  struct Freed {};
  struct PolicyChanged {
    SiloExternalIpPolicy policy;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(ExternalIpEventKind, Allocated, Bound, Unbound, Converted, Releasing, Freed,
                PolicyChanged);
};

/// One immutable usage event, written with the change it records.
struct ExternalIpEvent {
  Time at;
  Uuid silo_id;
  std::optional<Uuid> tenant_id;
  std::optional<Uuid> external_ip_id;
  std::optional<IpAddr> address;
  std::optional<ExternalIpKind> kind;
  std::optional<ExternalIpUse> address_use;
  ExternalIpEventKind event;
  CORVEL_DESCRIBED;

  /// The event of an address's current row.
  static ExternalIpEvent for_row(const ExternalIp& ip, ExternalIpEventKind event);
};

struct ExternalIpEventEntry {
  std::string cursor;  ///< Sorts in commit order.
  ExternalIpEvent event;
  CORVEL_DESCRIBED;
};

/// The values a command line offers.
std::vector<ExternalIpKind> offered_external_ip_kinds();

/// The refusals of the create path.
StoreError name_taken(std::string_view name);
StoreError already_freed(const Uuid& id);
StoreError id_reused(const Uuid& id);

/// How long a released address stays out of the pool.
inline constexpr std::chrono::seconds RELEASE_QUARANTINE{1800};

/// Moves a held address into its quarantine; false when it is already there.
Result<bool> begin_release(ExternalIp& ip, Time now);

/// Binds a reserved address to the load balancer being created with it as its direct address.
Result<> begin_load_balancer_binding(ExternalIp& ip, const LoadBalancer& lb, Time now);

enum class LbBindingStep { Bound, Withdraw, Free };

/// Advances the binding by one step; false when the step had already been taken.
Result<bool> change_load_balancer_binding(ExternalIp& ip, LoadBalancer& lb,
                                          uint64_t binding_generation, LbBindingStep step,
                                          Time now);

/// The NIC through which the load balancer's zone holds its direct external address: its id and
/// MAC come from the ids alone.
Result<Nic> load_balancer_external_nic(const LoadBalancer& lb, const ExternalIp& ip,
                                       const Instance& instance, const Subnet& subnet,
                                       uint64_t binding_generation);

}  // namespace corvel::store
