// The layered quota model: every silo carries two complete plans (trial and standard) and a
// partial cap for projects; an operator may add a partial override per tenant and a partial cap
// per project. A dimension's effective limit comes from one layer, recorded as its `LimitSource`.
//
// The rules are pure functions of their inputs, which a store calls before it commits a change;
// a refusal changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "corvel-base/error.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corveld-store/base/limits.hpp"
#include "corveld-store/ledger/usage.hpp"
#include "corveld-store/tenancy/standing.hpp"

namespace corvel::store {

/// The twelve dimensions in their order, which every per-dimension record and rule follows.
inline constexpr std::array<Dimension, 12> DIMENSIONS{
    Dimension::Projects,      Dimension::Instances,   Dimension::Vcpus,
    Dimension::MemoryBytes,   Dimension::DiskBytes,   Dimension::NatGateways,
    Dimension::LoadBalancers, Dimension::Filesystems, Dimension::FilesystemBytes,
    Dimension::ExternalIps,   Dimension::Sandboxes,   Dimension::SshRelays,
};

/// `projects` and `ssh_relays` bound a tenant as a whole and never a project.
bool is_tenant_only(Dimension dimension);

/// A complete set: a stored plan that misses a dimension does not read.
struct Limits {
  Limit projects, instances, vcpus, memory_bytes, disk_bytes, nat_gateways, load_balancers,
      filesystems, filesystem_bytes, external_ips, sandboxes, ssh_relays;
  CORVEL_DESCRIBED;

  const Limit& operator[](Dimension dimension) const;
  Limit& operator[](Dimension dimension);
};

/// A partial set: an absent dimension inherits from the layer below. A dimension given as null
/// is refused when read; a dimension is removed by naming it in a mutation's `unset`.
struct LimitsPatch {
  record::Tristate<Limit> projects, instances, vcpus, memory_bytes, disk_bytes, nat_gateways,
      load_balancers, filesystems, filesystem_bytes, external_ips, sandboxes, ssh_relays;
  CORVEL_DESCRIBED;

  std::optional<Limit> get(Dimension dimension) const;
  void set(Dimension dimension, std::optional<Limit> limit);
  bool is_empty() const;
};

enum class Plan { Trial, Standard };
CORVEL_DESCRIBED_ENUM(Plan);

/// pending and trial select the trial plan, active the standard one, every other standing none.
std::optional<Plan> plan_of(StandingStatus standing);

struct SiloLimits {
  Uuid silo_id;
  Limits trial;
  Limits standard;
  LimitsPatch default_project_cap;
  Time updated_at;
  CORVEL_DESCRIBED;
};

/// The standard plan's values that come from the cluster's settings.
struct StandardPlanDefaults {
  std::optional<uint64_t> external_ips;  ///< absent: unlimited
  uint64_t sandboxes = 32;
  uint64_t ssh_relays = 16;
};

struct NewSiloLimits {
  Limits trial;
  Limits standard;
  LimitsPatch default_project_cap;
  CORVEL_DESCRIBED;

  /// The limits of a new silo: small trial plan, unlimited standard plan but for the defaults, and
  /// project caps on gateways, load balancers and filesystems.
  static NewSiloLimits builtin(const StandardPlanDefaults& defaults);

  /// Refuses a default project cap that names a tenant-only dimension; the plans are not checked.
  Result<> validate() const;
};

struct TenantLimitOverride {
  Uuid tenant_id;
  LimitsPatch limits;
  Time updated_at;
  CORVEL_DESCRIBED;
};

struct ProjectCap {
  Uuid tenant_id;
  Uuid project_id;
  LimitsPatch limits;  ///< never a tenant-only dimension
  Time updated_at;
  CORVEL_DESCRIBED;
};

/// Why a mutation was refused; `to_string` is its text.
struct MutationError {
  struct Empty {};
  struct SetAndUnset {
    Dimension dimension;
  };
  std::variant<Empty, SetAndUnset> kind;

  std::string to_string() const;
  std::string message() const { return to_string(); }
};

/// A mutation that passed its check: `set` and `unset` share no dimension, `unset` holds each
/// dimension once in dimension order, and the two are not both empty.
class ValidLimitsMutation {
 public:
  /// Sets exactly `patch` and unsets nothing; an empty patch is `MutationError::Empty`.
  static std::expected<ValidLimitsMutation, MutationError> setting(LimitsPatch patch);

  const LimitsPatch& set() const { return set_; }
  const std::vector<Dimension>& unset() const { return unset_; }

  /// The stored patch with `unset` removed and `set` put in; `NotFound` when nothing is stored
  /// and nothing is set.
  Result<LimitsPatch> apply(const std::optional<LimitsPatch>& current) const;

 private:
  friend struct LimitsMutation;
  ValidLimitsMutation(LimitsPatch set, std::vector<Dimension> unset)
      : set_(set), unset_(std::move(unset)) {}

  LimitsPatch set_;
  std::vector<Dimension> unset_;
};

/// Changes some dimensions of an override or cap; the dimensions it does not name keep their
/// value, so two operators changing different dimensions both keep their change.
struct LimitsMutation {
  LimitsPatch set;
  std::vector<Dimension> unset;
  CORVEL_DESCRIBED;

  static std::expected<ValidLimitsMutation, MutationError> validate(LimitsMutation mutation);
};

struct EffectiveLimit {
  Dimension dimension = Dimension::Projects;
  Limit limit;
  uint64_t used = 0;
  LimitSource source = LimitSource::StandardPlan;
  CORVEL_DESCRIBED;
};

struct TenantLimitsView {
  Uuid tenant_id;
  StandingStatus standing = StandingStatus::Unknown;
  std::optional<Plan> plan;
  bool usage_certified = false;
  std::vector<EffectiveLimit> limits;  ///< twelve, in dimension order
  CORVEL_DESCRIBED;

  /// Each dimension from the override where it names it, else from the plan the standing selects
  /// (the standard plan when it selects none), with the tenant's counter as `used`.
  static TenantLimitsView resolve(const Uuid& tenant_id, StandingStatus standing,
                                  const SiloLimits& silo,
                                  const std::optional<TenantLimitOverride>& override_,
                                  const std::optional<TenantUsage>& usage);
};

/// The twelve rows of a tenant's effective limits.
std::vector<EffectiveLimit> effective_limits(std::optional<Plan> plan, const SiloLimits& silo,
                                             const LimitsPatch* override_,
                                             const UsageTotals* usage);

struct LimitSeedReport {
  uint64_t silos = 0;
  uint64_t project_caps = 0;
  uint64_t overrides = 0;
  CORVEL_DESCRIBED;
};

/// Refuses a cap that names a tenant-only dimension, or one above the tenant's standard ceiling
/// (its override where it names the dimension), whatever the tenant's standing.
Result<> validate_project_cap(const LimitsPatch& cap, const SiloLimits& silo,
                              const std::optional<TenantLimitOverride>& override_);

}  // namespace corvel::store
