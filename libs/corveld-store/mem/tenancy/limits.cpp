/*
 * Keeps the limits of silos, tenants and projects in memory: a silo's row, a tenant's override and
 * a project's cap are separate ledger records, keyed by silo, tenant and project id. Reads run
 * inside `frame_.look` and changes inside `frame_.change`, whose callbacks see the tenancy and
 * ledger areas together, so owners and limits are checked in the same pass. The silo's row has to
 * come first, from `seed_limits` or `put_silo_limits`; until then a tenant's limits can't be
 * resolved nor a project's cap patched. Overrides and caps are optional, and their patches build
 * on the record already there.
 */
#include "corveld-store/mem/tenancy/limits.hpp"

#include <algorithm>

#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/standing_status.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/new_silo_limits.hpp"

namespace corvel::store::mem {
namespace {

Error limits_not_configured(const Uuid& silo_id) {
  return Error::of(StoreError{StoreError::SiloLimitsNotConfigured{silo_id}});
}

// Turns the pointer from a `find` into a value, null becoming nullopt. The patches need a real
// copy: `before` is returned after `put` has replaced the row it was read from.
template <class Record>
std::optional<Record> copy_of(const Record* record) {
  return record ? std::optional<Record>(*record) : std::nullopt;
}

}  // namespace

std::unique_ptr<LimitsStore> make_limits_store(Frame& frame) {
  return std::make_unique<MemLimits>(frame);
}

Result<LimitSeedReport> MemLimits::seed_limits() {
  return frame_.change(writes("seed_limits"), [&](Inner& inner) -> Result<LimitSeedReport> {
    // Read once before the loop, so every row made in one run is built from the same time.
    const Time now = frame_.now();
    auto& silo_limits = inner.ledger->silo_limits;
    LimitSeedReport report;
    for (const auto& [id, silo] : inner.tenancy->silos) {
      // A silo that already has a row keeps it, which makes a repeated run harmless. With three
      // silos of which one has limits, two rows are written and the report says 2; a second run
      // reports 0.
      if (silo_limits.contains(id)) continue;
      TRY(silo_limits.put(id, new_silo_limits(inner, id, now)));
      ++report.silos;
    }
    return report;
  });
}

Result<SiloLimits> MemLimits::get_silo_limits(const Uuid& silo_id) {
  return frame_.look(reads("get_silo_limits"), [&](const Inner& inner) -> Result<SiloLimits> {
    // Looked up first so that an unknown silo fails on the lookup, while a known silo without a
    // row gets the limits-not-configured error.
    TRY(stored(inner.tenancy->silos, silo_id));
    const SiloLimits* limits = inner.ledger->silo_limits.find(silo_id);
    if (!limits) return limits_not_configured(silo_id);
    return *limits;
  });
}

Result<SiloLimits> MemLimits::put_silo_limits(const Uuid& silo_id, NewSiloLimits limits) {
  // This check gets no `Inner`, so it can judge only the submitted values, not stored state.
  return frame_.change(
      writes("put_silo_limits"), [&] { return limits.validate(); },
      [&](Inner& inner) -> Result<SiloLimits> {
        TRY(stored(inner.tenancy->silos, silo_id));
        // The row is replaced whole, not merged as the patches below do: trial, standard and
        // default project cap all come from the request.
        SiloLimits stored_limits{.silo_id = silo_id,
                                 .trial = limits.trial,
                                 .standard = limits.standard,
                                 .default_project_cap = limits.default_project_cap,
                                 .updated_at = frame_.now()};
        TRY(inner.ledger->silo_limits.put(silo_id, stored_limits));
        return stored_limits;
      });
}

Result<TenantLimitsView> MemLimits::get_tenant_limits(const Uuid& tenant_id) {
  return frame_.look(
      reads("get_tenant_limits"), [&](const Inner& inner) -> Result<TenantLimitsView> {
        const Tenant* tenant = TRY(stored(inner.tenancy->tenants, tenant_id));
        const LedgerArea& ledger = *inner.ledger;
        const SiloLimits* silo = ledger.silo_limits.find(tenant->silo_id);
        if (!silo) return limits_not_configured(tenant->silo_id);
        // Only the silo's row is required. A tenant without an override or usage record is still
        // resolved, with nullopt in that place.
        return TenantLimitsView::resolve(tenant_id, standing_status(inner, tenant_id), *silo,
                                         copy_of(ledger.tenant_limit_overrides.find(tenant_id)),
                                         copy_of(ledger.tenant_usage.find(tenant_id)));
      });
}

Result<std::optional<TenantLimitOverride>> MemLimits::get_tenant_limit_override(
    const Uuid& tenant_id) {
  return frame_.look(reads("get_tenant_limit_override"),
                     [&](const Inner& inner) -> Result<std::optional<TenantLimitOverride>> {
                       // Separates an unknown tenant, which is an error, from a known one without
                       // an override, which is a successful nullopt.
                       TRY(stored(inner.tenancy->tenants, tenant_id));
                       return copy_of(inner.ledger->tenant_limit_overrides.find(tenant_id));
                     });
}

Result<std::pair<std::optional<TenantLimitOverride>, TenantLimitOverride>>
MemLimits::patch_tenant_limit_override(const Uuid& tenant_id, const ValidLimitsMutation& mutation) {
  using Answer = std::pair<std::optional<TenantLimitOverride>, TenantLimitOverride>;
  return frame_.change(writes("patch_tenant_limit_override"), [&](Inner& inner) -> Result<Answer> {
    TRY(stored(inner.tenancy->tenants, tenant_id));
    auto& overrides = inner.ledger->tenant_limit_overrides;
    std::optional<TenantLimitOverride> before = copy_of(overrides.find(tenant_id));
    // Starts from the existing limits, or from nullopt for a first override. A failure here
    // returns before `put`, leaving the stored override as it was.
    LimitsPatch limits =
        TRY(mutation.apply(before ? std::optional<LimitsPatch>(before->limits) : std::nullopt));
    TenantLimitOverride after{.tenant_id = tenant_id, .limits = limits, .updated_at = frame_.now()};
    TRY(overrides.put(tenant_id, after));
    return Answer{before, after};
  });
}

Result<TenantLimitOverride> MemLimits::delete_tenant_limit_override(const Uuid& tenant_id) {
  return frame_.change(writes("delete_tenant_limit_override"),
                       [&](Inner& inner) -> Result<TenantLimitOverride> {
                         // The tenant itself isn't looked up, so an unknown tenant and one without
                         // an override both answer not found.
                         auto removed = inner.ledger->tenant_limit_overrides.erase(tenant_id);
                         if (!removed) return not_found();
                         return *std::move(removed);
                       });
}

Result<ProjectCap> MemLimits::get_project_cap(const Uuid& tenant_id, const Uuid& project_id) {
  return frame_.look(reads("get_project_cap"), [&](const Inner& inner) -> Result<ProjectCap> {
    const ProjectCap* cap = inner.ledger->project_caps.find(project_id);
    // Caps are keyed by project id alone, so the tenant has to be compared here. A cap under
    // another tenant is answered exactly like a missing one.
    if (!cap || cap->tenant_id != tenant_id) return not_found();
    return *cap;
  });
}

Result<std::vector<ProjectCap>> MemLimits::list_project_caps() {
  return frame_.look(reads("list_project_caps"),
                     [](const Inner& inner) -> Result<std::vector<ProjectCap>> {
                       std::vector<ProjectCap> caps;
                       for (const auto& [id, cap] : inner.ledger->project_caps) caps.push_back(cap);
                       // Gives a fixed order whatever order the table iterates in: (B,1), (A,2),
                       // (A,1) comes out as (A,1), (A,2), (B,1).
                       std::ranges::stable_sort(caps, {}, [](const ProjectCap& cap) {
                         return std::pair{cap.tenant_id, cap.project_id};
                       });
                       return caps;
                     });
}

Result<std::pair<std::optional<ProjectCap>, ProjectCap>> MemLimits::patch_project_cap(
    const Uuid& tenant_id, const Uuid& project_id, const ValidLimitsMutation& mutation) {
  using Answer = std::pair<std::optional<ProjectCap>, ProjectCap>;
  return frame_.change(writes("patch_project_cap"), [&](Inner& inner) -> Result<Answer> {
    const Project* project = TRY(stored(inner.tenancy->projects, project_id));
    if (project->tenant_id != tenant_id) return not_found();
    const Tenant* tenant = TRY(stored(inner.tenancy->tenants, tenant_id));
    auto& ledger = *inner.ledger;
    const SiloLimits* silo = ledger.silo_limits.find(tenant->silo_id);
    if (!silo) return limits_not_configured(tenant->silo_id);
    // Checks what the mutation sets against the silo's row and the tenant's override, if there is
    // one. It has to stay ahead of `put`, so a refused cap is never stored.
    TRY(validate_project_cap(mutation.set(), *silo,
                             copy_of(ledger.tenant_limit_overrides.find(tenant_id))));
    std::optional<ProjectCap> before = copy_of(ledger.project_caps.find(project_id));
    LimitsPatch limits =
        TRY(mutation.apply(before ? std::optional<LimitsPatch>(before->limits) : std::nullopt));
    ProjectCap after{.tenant_id = tenant_id,
                     .project_id = project_id,
                     .limits = limits,
                     .updated_at = frame_.now()};
    TRY(ledger.project_caps.put(project_id, after));
    return Answer{before, after};
  });
}

Result<std::optional<ProjectCap>> MemLimits::delete_project_cap(const Uuid& tenant_id,
                                                                const Uuid& project_id) {
  return frame_.change(writes("delete_project_cap"),
                       [&](Inner& inner) -> Result<std::optional<ProjectCap>> {
                         auto& caps = inner.ledger->project_caps;
                         const ProjectCap* cap = caps.find(project_id);
                         // A missing cap, or one of another tenant, is a success with nullopt, so
                         // deleting twice doesn't fail; `delete_tenant_limit_override` answers not
                         // found instead.
                         if (!cap || cap->tenant_id != tenant_id) return std::nullopt;
                         return caps.erase(project_id);
                       });
}

}  // namespace corvel::store::mem
