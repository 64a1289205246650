// Whether an increase of what a tenant holds, and of what one of its projects holds, fits the
// layered limits, decided before the store commits the change that causes it. Only positive
// components are checked; a change with none is admitted without looking at anything else.
#pragma once

#include <optional>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/ledger/limits.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store {

/// The project a change lands in. The records are the caller's; `admit` only reads them.
struct ProjectAdmission {
  Uuid project_id;
  const ProjectCap* cap = nullptr;
  const ProjectUsage* usage = nullptr;
};

/// What `admit` is told about one tenant.
struct AdmissionContext {
  std::optional<ProjectAdmission> project;
  Uuid tenant_id;
  Uuid silo_id;
  const SiloLimits* silo_limits = nullptr;
  const TenantLimitOverride* tenant_override = nullptr;
  const TenantUsage* tenant_usage = nullptr;
  StandingStatus standing = StandingStatus::Unknown;
};

/// Nothing, or the store error that tells which dimension, which layer, what is in use and what
/// was asked for. Every requested dimension passes the tenant level before the project level is
/// looked at. It allocates only when it refuses.
Result<> admit(const AdmissionContext& context, const UsageDelta& delta, bool allow_pending);

}  // namespace corvel::store
