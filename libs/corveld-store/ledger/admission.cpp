/*
 * Decides whether an increase may go ahead by passing it through a chain of checks that stops at
 * the first refusal. The tenant's standing comes first, then the presence of silo limits, then the
 * tenant's limits for each dimension, and last the project's caps. It changes no state, so the
 * answer holds only as long as the usage records it was given.
 */
#include "corveld-store/ledger/admission.hpp"

#include "corvel-base/number.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

namespace {

Error exceeded(Dimension dimension, LimitSource source, uint64_t bound, uint64_t used,
               uint64_t requested) {
  return Error::of(
      StoreError{StoreError::LimitExceeded{dimension, source, bound, used, requested}});
}

Error unavailable(const Uuid& tenant) {
  return Error::of(StoreError{StoreError::UsageAccountingUnavailable{tenant}});
}

}  // namespace

Result<> admit(const AdmissionContext& context, const UsageDelta& delta, bool allow_pending) {
  // This comes before the standing check, so a tenant that may no longer provision can still
  // release what it holds.
  if (!delta.has_increase()) return {};

  switch (context.standing) {
    case StandingStatus::Active:
    case StandingStatus::Trial:
      break;
    case StandingStatus::Pending:
      if (allow_pending) break;
      [[fallthrough]];
    default:
      return Error::of(StoreError{StoreError::TenantMayNotProvision{context.tenant_id}});
  }
  if (!context.silo_limits) {
    return Error::of(StoreError{StoreError::SiloLimitsNotConfigured{context.silo_id}});
  }

  const SiloLimits& silo = *context.silo_limits;
  // Besides Trial, this covers a Pending tenant let through by allow_pending, which is thus
  // measured against the trial plan.
  const bool on_trial = context.standing != StandingStatus::Active;
  const Limits& plan = on_trial ? silo.trial : silo.standard;
  const LimitSource plan_source = on_trial ? LimitSource::TrialPlan : LimitSource::StandardPlan;

  for (auto dimension : DIMENSIONS) {
    const int64_t change = delta.component(dimension);
    if (change <= 0) continue;
    const auto requested = static_cast<uint64_t>(change);

    Limit limit = plan[dimension];
    LimitSource source = plan_source;
    // An override replaces the plan's limit for its dimension, whether higher or lower. Dimensions
    // that it does not set keep the plan's limit.
    if (auto overridden = context.tenant_override ? context.tenant_override->limits.get(dimension)
                                                  : std::nullopt) {
      limit = *overridden;
      source = LimitSource::Override;
    }
    // This precedes the usage check, so an unlimited dimension needs no certified usage. It also
    // guards the reading of limit.bound below.
    if (limit.is_unlimited()) continue;
    if (!context.tenant_usage || !context.tenant_usage->is_certified()) {
      return unavailable(context.tenant_id);
    }
    const uint64_t used = context.tenant_usage->totals.counter(dimension);
    // Reaching the bound is allowed: with 8 used and a bound of 10, a request for 2 passes and one
    // for 3 is refused. The saturating sum keeps a huge request from wrapping round to a small
    // total.
    if (saturating_add(used, requested) > *limit.bound) {
      return exceeded(dimension, source, *limit.bound, used, requested);
    }
  }

  if (!context.project) return {};
  const ProjectAdmission& project = *context.project;
  for (auto dimension : DIMENSIONS) {
    const int64_t change = delta.component(dimension);
    if (change <= 0 || is_tenant_only(dimension)) continue;
    const auto requested = static_cast<uint64_t>(change);

    auto limit = project.cap ? project.cap->limits.get(dimension) : std::nullopt;
    // The project's own cap wins, and the silo default fills the dimensions it leaves open. If
    // neither sets a limit, the dimension is not capped at project level.
    if (!limit) limit = silo.default_project_cap.get(dimension);
    if (!limit || limit->is_unlimited()) continue;
    if (!project.usage || !project.usage->is_certified()) return unavailable(context.tenant_id);
    const uint64_t used = project.usage->totals.counter(dimension);
    if (saturating_add(used, requested) > *limit->bound) {
      return exceeded(dimension, LimitSource::ProjectCap, *limit->bound, used, requested);
    }
  }
  return {};
}

}  // namespace corvel::store
