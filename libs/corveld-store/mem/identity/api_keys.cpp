// API keys under the per-member cap with their lookup-id index, and the removal of a member's
// credentials from a tenant, which takes its keys with it.
#include <set>
#include <vector>

#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/identity/identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

Result<ApiKey> MemIdentity::create_api_key(ApiKey key) {
  return frame_.change(writes("create_api_key"), [&](Inner& inner) -> Result<ApiKey> {
    TenancyArea& tenancy = *inner.tenancy;
    ApiKeys& keys = tenancy.api_keys;
    const User* owner = tenancy.users.find(key.user_id);
    const size_t held = keys.api_keys_by_user.ids(key.user_id).size();
    if (auto refused = api_key_refusal(owner, tenancy.tenant_unlink.contains(key.user_id), held)) {
      return *std::move(refused);
    }
    // A taken lookup id refuses, also when this key's id holds it.
    if (keys.api_key_by_lookup_id.contains(key.lookup_id)) return lookup_id_taken(key.lookup_id);
    // A key stored under this id before takes its lookup id with it.
    TRY(keys.put(key.id, key));
    return key;
  });
}

Result<std::vector<ApiKey>> MemIdentity::list_api_keys(const Uuid& user_id) {
  return frame_.look(reads("list_api_keys"),
                     [&](const Inner& inner) -> Result<std::vector<ApiKey>> {
                       const ApiKeys& keys = inner.tenancy->api_keys;
                       std::vector<ApiKey> listed;
                       for (const Uuid& id : keys.api_keys_by_user.ids(user_id))
                         listed.push_back(*keys.find(id));
                       return listed;
                     });
}

Result<> MemIdentity::delete_api_key(const Uuid& user_id, const Uuid& key_id) {
  return frame_.change(writes("delete_api_key"), [&](Inner& inner) -> Result<> {
    ApiKeys& keys = inner.tenancy->api_keys;
    TRY(owned(keys, key_id, user_id, &ApiKey::user_id));
    keys.erase(key_id);
    return {};
  });
}

Result<ApiKey> MemIdentity::get_api_key_by_lookup_id(std::string_view lookup_id) {
  return frame_.look(reads("get_api_key_by_lookup_id"), [&](const Inner& inner) -> Result<ApiKey> {
    const ApiKeys& keys = inner.tenancy->api_keys;
    const Uuid* id = keys.api_key_by_lookup_id.find(lookup_id);
    if (!id) return not_found();
    return *TRY(stored(keys, *id));
  });
}

Result<RevokedMemberCredentials> MemIdentity::revoke_tenant_member_credentials(
    const Uuid& user_id, const Uuid& tenant_id, bool missing_row_settled, Time unlinked_at,
    AuditOutboxEntry audit) {
  return frame_.change(
      writes("revoke_tenant_member_credentials"),
      [&](Inner& inner) -> Result<RevokedMemberCredentials> {
        TenancyArea& tenancy = *inner.tenancy;
        const User* user = tenancy.users.find(user_id);
        RevokedMemberCredentials revoked{.member_row = member_row_of(user, tenant_id)};
        if (user) revoked.username = user->username;
        const MemberRevocation plan = member_revocation(revoked.member_row, missing_row_settled,
                                                        tenancy.tenant_unlink.contains(user_id));

        if (plan.revoke_keys) {
          // In ascending id order, so that the ids kept are the smallest.
          const std::set<Uuid> ids = tenancy.api_keys.api_keys_by_user.ids(user_id);
          for (const Uuid& id : ids) {
            if (tenancy.api_keys.erase(id)) revoked.record_key(id);
          }
        }
        if (revoked.member_row == MemberRowOutcome::Unlinked) {
          // Losing the tenant drops the user's federated identity there with it.
          TRY(tenancy.users.modify(user_id, [](User& member) { member.tenant_id.reset(); }));
        }
        if (plan.record_unlink) {
          TRY(tenancy.tenant_unlink.put(user_id,
                                        {.tenant_id = tenant_id, .unlinked_at = unlinked_at}));
        }
        revoked.complete_payload(audit.payload);
        file_audit(inner, std::move(audit));
        return revoked;
      });
}

}  // namespace corvel::store::mem
