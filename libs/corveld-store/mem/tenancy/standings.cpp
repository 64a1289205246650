/*
 * Reads a tenant's standing and moves it on in three ways: set outright, changed by a rule that
 * may refuse, or given new billing references. The three writes share one path: fetch the current
 * standing through the billing epoch fence, derive the next one from it, then file that together
 * with its audit entry. A failure at an earlier step returns before anything is filed.
 */
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/fenced_standing.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/tenancy.hpp"

namespace corvel::store::mem {

Result<TenantStanding> MemTenancy::get_tenant_standing(const Uuid& tenant_id) {
  return frame_.look(reads("get_tenant_standing"),
                     [&](const Inner& inner) -> Result<TenantStanding> {
                       // The tenant has to exist, so an unknown id is an error and is not given a
                       // standing.
                       TRY(stored(inner.tenancy->tenants, tenant_id));
                       return current_standing(inner, tenant_id, frame_.now());
                     });
}

Result<std::pair<TenantStanding, TenantStanding>> MemTenancy::put_tenant_standing(
    const Uuid& tenant_id, StandingStatus status, AdmissionRequirement admission,
    std::optional<std::string> reason, std::optional<Time> expires_at, StandingActor actor,
    std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) {
  return frame_.change(writes("put_tenant_standing"),
                       [&](Inner& inner) -> Result<std::pair<TenantStanding, TenantStanding>> {
                         // One reading of the clock serves both the fetch and the new standing, so
                         // the two cannot disagree about whether a moment has passed.
                         const Time now = frame_.now();
                         TenantStanding before =
                             TRY(fenced_standing(inner, tenant_id, expected_billing_epoch, now));
                         // Derived without consuming `before`, which is still needed for the
                         // returned pair.
                         TenantStanding after = before.next(status, admission, std::move(reason),
                                                            expires_at, std::move(actor), now);
                         TRY(file_standing(inner, after, std::move(audit)));
                         return std::pair{std::move(before), std::move(after)};
                       });
}

Result<TenantStanding> MemTenancy::change_tenant_standing(
    const Uuid& tenant_id, const StandingChange& change,
    std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) {
  return frame_.change(
      writes("change_tenant_standing"), [&](Inner& inner) -> Result<TenantStanding> {
        const Time now = frame_.now();
        TenantStanding current =
            TRY(fenced_standing(inner, tenant_id, expected_billing_epoch, now));
        // The current standing is moved in and gone afterwards, so only the new one can be
        // returned. A change that is refused stops here, and its audit entry is never filed.
        TenantStanding after = TRY(apply_standing_change(std::move(current), change, now));
        TRY(file_standing(inner, after, std::move(audit)));
        return after;
      });
}

Result<TenantStanding> MemTenancy::set_tenant_billing_binding(
    const Uuid& tenant_id, std::optional<std::string> provider_customer_id,
    std::optional<std::string> checkout_session_id, std::optional<uint64_t> expected_billing_epoch,
    AuditOutboxEntry audit) {
  return frame_.change(
      writes("set_tenant_billing_binding"), [&](Inner& inner) -> Result<TenantStanding> {
        const Time now = frame_.now();
        TenantStanding current =
            TRY(fenced_standing(inner, tenant_id, expected_billing_epoch, now));
        // Both references may be empty. They are handed on as given, and what they mean for the
        // standing is decided in advance_billing.
        TenantStanding after =
            TRY(advance_billing(std::move(current), std::move(provider_customer_id),
                                std::move(checkout_session_id), now));
        TRY(file_standing(inner, after, std::move(audit)));
        return after;
      });
}

}  // namespace corvel::store::mem
