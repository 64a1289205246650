// Invitations to join a tenant: one open invitation per address and tenant, listed by creation.
#include <algorithm>
#include <tuple>
#include <vector>

#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/signup/signup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

// Stores, reads, lists and deletes invitations to join a tenant, each keyed by its id. Creation
// checks the tenant and the id before the table's own `put` has its say, and deletion frees what
// the invitation held. Listing filters the whole table by tenant and then sorts the copies.
Result<TenantInvitation> MemSignup::create_tenant_invitation(TenantInvitation invitation) {
  return frame_.change(writes("create_tenant_invitation"),
                       [&](Inner& inner) -> Result<TenantInvitation> {
                         TenancyArea& tenancy = *inner.tenancy;
                         // An invitation cannot be stored for a tenant that does not exist.
                         TRY(stored(tenancy.tenants, invitation.tenant_id));
                         if (tenancy.tenant_invitations.contains(invitation.id)) {
                           return invitation_exists(invitation.id);
                         }
                         // `put` can still refuse after the id check, and the refusal is passed on
                         // to the caller.
                         TRY(tenancy.tenant_invitations.put(invitation.id, invitation));
                         return invitation;
                       });
}

Result<TenantInvitation> MemSignup::get_tenant_invitation(const Uuid& id) {
  return frame_.look(reads("get_tenant_invitation"),
                     [&](const Inner& inner) -> Result<TenantInvitation> {
                       return *TRY(stored(inner.tenancy->tenant_invitations, id));
                     });
}

Result<std::vector<TenantInvitation>> MemSignup::list_tenant_invitations(const Uuid& tenant_id) {
  return frame_.look(reads("list_tenant_invitations"),
                     [&](const Inner& inner) -> Result<std::vector<TenantInvitation>> {
                       std::vector<TenantInvitation> listed;
                       // The tenant itself is not looked up, so an unknown one gives an empty list
                       // and no error.
                       for (const auto& [id, invitation] : inner.tenancy->tenant_invitations) {
                         if (invitation.tenant_id == tenant_id) listed.push_back(invitation);
                       }
                       // The id breaks ties between equal creation times, which makes the order
                       // repeatable. `std::tie` compares by reference and copies no field.
                       std::ranges::sort(listed, {}, [](const TenantInvitation& i) {
                         return std::tie(i.created_at, i.id);
                       });
                       return listed;
                     });
}

Result<> MemSignup::delete_tenant_invitation(const Uuid& id) {
  return frame_.change(writes("delete_tenant_invitation"), [&](Inner& inner) -> Result<> {
    // Deleting an id twice fails the second time, unlike `delete_solved_challenge`, which accepts
    // a missing entry.
    if (!inner.tenancy->tenant_invitations.erase(id)) return not_found();
    return {};
  });
}

}  // namespace corvel::store::mem
