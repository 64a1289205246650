// The limits and usage rows of the in-memory store. The bodies are split by subject: limits.cpp
// (silo limits, overrides and project caps) and usage.cpp (usage rows, holdings, reconciles).
#pragma once

#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Answers the limits contract over a shared frame. Limits come in three scopes, a silo's plans, a
// tenant's override and a project's cap, and usage is kept beside them per tenant and per project.
// The object holds no rows of its own, only a reference, so two of them built over one frame work
// on the same data.
class MemLimits final : public LimitsStore {
 public:
  explicit MemLimits(Frame& frame) : frame_(frame) {}

  Result<LimitSeedReport> seed_limits() override;
  Result<SiloLimits> get_silo_limits(const Uuid& silo_id) override;
  Result<SiloLimits> put_silo_limits(const Uuid& silo_id, NewSiloLimits limits) override;
  Result<TenantLimitsView> get_tenant_limits(const Uuid& tenant_id) override;
  // An empty optional inside a successful Result is an answer and not a failure, so a caller has
  // to test both layers.
  Result<std::optional<TenantLimitOverride>> get_tenant_limit_override(
      const Uuid& tenant_id) override;
  // Only the first half of the pair can be empty: a tenant may have no override going in, but a
  // patch that succeeds yields one.
  Result<std::pair<std::optional<TenantLimitOverride>, TenantLimitOverride>>
  patch_tenant_limit_override(const Uuid& tenant_id, const ValidLimitsMutation& mutation) override;
  Result<TenantLimitOverride> delete_tenant_limit_override(const Uuid& tenant_id) override;
  Result<ProjectCap> get_project_cap(const Uuid& tenant_id, const Uuid& project_id) override;
  Result<std::vector<ProjectCap>> list_project_caps() override;
  Result<std::pair<std::optional<ProjectCap>, ProjectCap>> patch_project_cap(
      const Uuid& tenant_id, const Uuid& project_id, const ValidLimitsMutation& mutation) override;
  Result<std::optional<ProjectCap>> delete_project_cap(const Uuid& tenant_id,
                                                       const Uuid& project_id) override;

  Result<std::optional<TenantUsage>> get_tenant_usage(const Uuid& tenant_id) override;
  Result<std::optional<ProjectUsage>> get_project_usage(const Uuid& tenant_id,
                                                        const Uuid& project_id) override;
  Result<UsageTotals> count_project_holdings(const Uuid& project_id) override;
  // The bool is an outcome apart from the Result's error, so a caller has to look at both. The
  // generation may be left out.
  Result<bool> reconcile_tenant_usage(const Uuid& tenant_id,
                                      std::optional<uint64_t> expected_generation,
                                      TenantUsage usage) override;
  Result<bool> reconcile_project_usage(const Uuid& project_id,
                                       std::optional<uint64_t> expected_generation,
                                       ProjectUsage usage) override;

 private:
  // Borrowed and not owned, so the frame has to outlive this object.
  Frame& frame_;
};

}  // namespace corvel::store::mem
