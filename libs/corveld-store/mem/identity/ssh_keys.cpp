// SSH keys of users and tenants: registered under the id derived from the owner and the key text,
// with a name and a fingerprint unique per owner.
#include <vector>

#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/core/page.hpp"
#include "corveld-store/mem/identity/identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

// Needs no stored state, so the two create methods pass it as the frame's check and a bad name is
// refused before the lock is taken.
Result<> check_key_name(const NewSshKey& key) {
  if (auto valid = check_basics("ssh_key", key.name, 63, false); !valid) {
    return as_store_error(valid.error());
  }
  return {};
}

/// Files a new key of an owner whose existence the caller has checked, refusing in the order
/// name, fingerprint, id.
Result<SshKey> register_key(Inner& inner, SshKeyScope scope, NewSshKey request,
                            std::string fingerprint, Time now) {
  SshKeys& keys = inner.tenancy->ssh_keys;
  // The initializers run in the order written. The id comes first because it is derived from the
  // scope and the key text, which the later ones move away.
  SshKey key{.id = derive_ssh_key_id(scope, request.public_key),
             .scope = std::move(scope),
             .name = std::move(request.name),
             .description = std::move(request.description).value_or(""),
             .public_key = std::move(request.public_key),
             .fingerprint = std::move(fingerprint),
             .created_at = now};
  // Asks `key.scope`, since `scope` has been moved from by now.
  const bool of_tenant = key.scope.is<SshKeyScope::Tenant>();
  // Users and tenants have separate tables, each keyed by owner and text together. Two users may
  // both name a key "laptop"; a second "laptop" for the same user is refused.
  const auto& names = of_tenant ? keys.tenant_ssh_key_names : keys.user_ssh_key_names;
  const auto& prints =
      of_tenant ? keys.tenant_ssh_key_fingerprints : keys.user_ssh_key_fingerprints;
  // A scope that is not a tenant's is taken for a user's. A third kind would need tables of its
  // own above and its own case here.
  const Uuid owner = of_tenant ? key.scope.get_if<SshKeyScope::Tenant>()->tenant_id
                               : key.scope.get_if<SshKeyScope::User>()->user_id;
  if (names.contains(OwnerText{owner, key.name})) return ssh_key_name_taken(key);
  if (prints.contains(OwnerText{owner, key.fingerprint})) return ssh_key_fingerprint_taken(key);
  // The same owner and key text give the same id, so a key sent again under a new name and another
  // fingerprint gets past the two checks above and is caught here, before `put` could touch the
  // stored one.
  if (keys.contains(key.id)) return ssh_key_id_taken(key.id);
  TRY(keys.put(key.id, key));
  return key;
}

/// The keys whose scope is `scope`.
std::vector<SshKey> keys_of(const Inner& inner, const SshKeyScope& scope) {
  std::vector<SshKey> listed;
  // Walks the keys of all owners, so the cost grows with the whole table, not with the keys of
  // this scope.
  for (const auto& [id, key] : inner.tenancy->ssh_keys) {
    if (key.scope == scope) listed.push_back(key);
  }
  return listed;
}

}  // namespace

Result<SshKey> MemIdentity::create_ssh_key_user(const Uuid& user_id, NewSshKey key,
                                                std::string fingerprint) {
  // The check reads `key` before the body moves it away; the frame runs them in that order, and
  // the body once.
  return frame_.change(
      writes("create_ssh_key_user"), [&] { return check_key_name(key); },
      [&](Inner& inner) -> Result<SshKey> {
        // Only the refusal matters here, not the user found. It comes first, so an unknown user is
        // reported ahead of any clash, and `register_key` relies on it.
        TRY(stored(inner.tenancy->users, user_id));
        return register_key(inner, SshKeyScope::User{user_id}, std::move(key),
                            std::move(fingerprint), frame_.now());
      });
}

Result<SshKey> MemIdentity::create_ssh_key_tenant(const Uuid& tenant_id, NewSshKey key,
                                                  std::string fingerprint) {
  return frame_.change(
      writes("create_ssh_key_tenant"), [&] { return check_key_name(key); },
      [&](Inner& inner) -> Result<SshKey> {
        // Keeps a key from being filed for a tenant that does not exist; `register_key` does not
        // look.
        TRY(stored(inner.tenancy->tenants, tenant_id));
        return register_key(inner, SshKeyScope::Tenant{tenant_id}, std::move(key),
                            std::move(fingerprint), frame_.now());
      });
}

Result<std::vector<SshKey>> MemIdentity::list_ssh_keys_for_user(const Uuid& user_id) {
  return frame_.look(reads("list_ssh_keys_for_user"),
                     [&](const Inner& inner) -> Result<std::vector<SshKey>> {
                       // The user is not looked up, so an unknown one gets an empty list, not an
                       // error.
                       return keys_of(inner, SshKeyScope::User{user_id});
                     });
}

Result<std::vector<SshKey>> MemIdentity::list_ssh_keys_in_tenant(const Uuid& tenant_id) {
  return frame_.look(reads("list_ssh_keys_in_tenant"),
                     [&](const Inner& inner) -> Result<std::vector<SshKey>> {
                       return keys_of(inner, SshKeyScope::Tenant{tenant_id});
                     });
}

Result<std::vector<SshKey>> MemIdentity::list_visible_ssh_keys_in_tenant(const Uuid& tenant_id) {
  return frame_.look(reads("list_visible_ssh_keys_in_tenant"),
                     [&](const Inner& inner) -> Result<std::vector<SshKey>> {
                       // This lookup is the one difference from `list_ssh_keys_in_tenant`: it
                       // tells a missing tenant from one without keys.
                       TRY(stored(inner.tenancy->tenants, tenant_id));
                       return keys_of(inner, SshKeyScope::Tenant{tenant_id});
                     });
}

Result<Page<SshKey>> MemIdentity::list_ssh_keys_in_tenant_page(const Uuid& tenant_id,
                                                               const std::optional<Uuid>& after,
                                                               uint64_t limit) {
  return frame_.look(reads("list_ssh_keys_in_tenant_page"),
                     [&](const Inner& inner) -> Result<Page<SshKey>> {
                       const SshKeys& keys = inner.tenancy->ssh_keys;
                       // Gathers ids alone, so keys outside the page are not copied just to be
                       // dropped.
                       std::vector<Uuid> ids;
                       for (const auto& [id, key] : keys) {
                         if (key.scope == SshKeyScope{SshKeyScope::Tenant{tenant_id}})
                           ids.push_back(id);
                       }
                       // The lookup hands out pointers into the table, which hold only under the
                       // read lock, so the page has to be put together inside the body.
                       return index_page<SshKey>(std::move(ids), after, limit, MAX_PAGE,
                                                 [&](const Uuid& id) { return keys.find(id); });
                     });
}

Result<std::optional<SshKey>> MemIdentity::get_ssh_key(const Uuid& id) {
  return frame_.look(reads("get_ssh_key"),
                     [&](const Inner& inner) -> Result<std::optional<SshKey>> {
                       return copy_if_stored(inner.tenancy->ssh_keys, id);
                     });
}

Result<> MemIdentity::delete_ssh_key(const Uuid& id) {
  return frame_.change(writes("delete_ssh_key"), [&](Inner& inner) -> Result<> {
    // The id alone picks the key, whether a user or a tenant owns it; `delete_api_key`, by
    // contrast, takes the owner as well.
    if (!inner.tenancy->ssh_keys.erase(id)) return not_found();
    return {};
  });
}

}  // namespace corvel::store::mem
