/*
 * Keeps the onboarding profiles of tenants and pages through the tenants whose standing is not
 * active. Profiles are one row per tenant id, written and read whole. The attention listing is a
 * cursor walk: the caller passes the last id it received to get the next page.
 */
#include <algorithm>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// Caps a page whatever the caller asks for: a limit of 20000 is cut to 10000, and one of 50 stays
// 50.
constexpr uint64_t LONGEST_ATTENTION_PAGE = 10000;

}  // namespace

Result<TenantOnboardingProfile> MemTenancy::put_tenant_onboarding_profile(
    TenantOnboardingProfile profile) {
  return frame_.change(
      writes("put_tenant_onboarding_profile"),
      [&](Inner& inner) -> Result<TenantOnboardingProfile> {
        TRY(inner.tenancy->tenant_onboarding_profile.put(profile.tenant_id, profile));
        return profile;
      });
}

Result<TenantOnboardingProfile> MemTenancy::get_tenant_onboarding_profile(const Uuid& tenant_id) {
  return frame_.look(reads("get_tenant_onboarding_profile"),
                     [&](const Inner& inner) -> Result<TenantOnboardingProfile> {
                       return *TRY(stored(inner.tenancy->tenant_onboarding_profile, tenant_id));
                     });
}

Result<std::vector<Uuid>> MemTenancy::list_tenants_needing_attention(
    const std::optional<Uuid>& after, uint64_t limit) {
  // A limit of 0 asks for nothing, unlike the pages that read it as 1.
  const uint64_t wanted = std::min(limit, LONGEST_ATTENTION_PAGE);
  return frame_.look(reads("list_tenants_needing_attention"),
                     [&](const Inner& inner) -> Result<std::vector<Uuid>> {
                       std::vector<Uuid> ids;
                       // Walks the standings and not the tenants, so a tenant with no stored
                       // standing is not listed. The status is compared as stored, without a look
                       // at the clock.
                       for (const auto& [id, standing] : inner.tenancy->tenant_standings) {
                         if (standing.status == StandingStatus::Active) continue;
                         // The cursor is exclusive, so the last id of one page does not open the
                         // next.
                         if (after && !(*after < standing.tenant_id)) continue;
                         ids.push_back(standing.tenant_id);
                       }
                       // The sort has to come before the cut, or a page could skip ids for good.
                       // With c, a and b waiting and a limit of 2, the first page is a, b, and the
                       // call after b returns c.
                       std::ranges::sort(ids);
                       if (ids.size() > wanted) ids.resize(wanted);
                       return ids;
                     });
}

// Answers 0 at once, without entering the frame.
Result<uint64_t> MemTenancy::backfill_tenant_address_index() {
  return uint64_t{0};
}

}  // namespace corvel::store::mem
