// The limits a tenant provisions under and what it holds: every silo's two plans and default
// project cap, a tenant's override, a project's cap, and the usage rows that the store charges
// with every counted change and that a reconciler replaces with a recount.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/ledger/limits.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store {

class LimitsStore {
 public:
  virtual ~LimitsStore();

  /// Gives the built-in limits to every silo that has none; nothing else is moved here.
  virtual Result<LimitSeedReport> seed_limits() = 0;

  virtual Result<SiloLimits> get_silo_limits(const Uuid& silo_id) = 0;

  /// Replaces the silo's limits whole.
  virtual Result<SiloLimits> put_silo_limits(const Uuid& silo_id, NewSiloLimits limits) = 0;

  /// The limit, its layer and the count in use of every dimension, as the tenant's standing
  /// selects them.
  virtual Result<TenantLimitsView> get_tenant_limits(const Uuid& tenant_id) = 0;

  /// The tenant's override; none when it has none.
  virtual Result<std::optional<TenantLimitOverride>> get_tenant_limit_override(
      const Uuid& tenant_id) = 0;

  /// Changes the dimensions the mutation names and keeps the others; answers the override before
  /// (if any) and after.
  virtual Result<std::pair<std::optional<TenantLimitOverride>, TenantLimitOverride>>
  patch_tenant_limit_override(const Uuid& tenant_id, const ValidLimitsMutation& mutation) = 0;

  /// Removes the override and gives it back.
  virtual Result<TenantLimitOverride> delete_tenant_limit_override(const Uuid& tenant_id) = 0;

  /// The project's cap, if the tenant owns it.
  virtual Result<ProjectCap> get_project_cap(const Uuid& tenant_id, const Uuid& project_id) = 0;

  /// Every cap, by tenant id and then project id.
  virtual Result<std::vector<ProjectCap>> list_project_caps() = 0;

  /// Changes the dimensions the mutation names, never above the tenant's ceiling; answers the cap
  /// before (if any) and after.
  virtual Result<std::pair<std::optional<ProjectCap>, ProjectCap>> patch_project_cap(
      const Uuid& tenant_id, const Uuid& project_id, const ValidLimitsMutation& mutation) = 0;

  /// Removes the cap when the tenant owns it; none when nothing was removed.
  virtual Result<std::optional<ProjectCap>> delete_project_cap(const Uuid& tenant_id,
                                                               const Uuid& project_id) = 0;

  virtual Result<std::optional<TenantUsage>> get_tenant_usage(const Uuid& tenant_id) = 0;

  /// The project's row, if the tenant owns the project.
  virtual Result<std::optional<ProjectUsage>> get_project_usage(const Uuid& tenant_id,
                                                                const Uuid& project_id) = 0;

  /// What the project holds now, counted from the resources themselves.
  virtual Result<UsageTotals> count_project_holdings(const Uuid& project_id) = 0;

  /// Stores `usage` under generation `expected_generation` + 1 (1 when there was no row) if the
  /// row still stands at `expected_generation` (absent: there is no row) and the tenant exists;
  /// false, with nothing written, otherwise.
  virtual Result<bool> reconcile_tenant_usage(const Uuid& tenant_id,
                                              std::optional<uint64_t> expected_generation,
                                              TenantUsage usage) = 0;

  /// The same for a project's row.
  virtual Result<bool> reconcile_project_usage(const Uuid& project_id,
                                               std::optional<uint64_t> expected_generation,
                                               ProjectUsage usage) = 0;
};

}  // namespace corvel::store
