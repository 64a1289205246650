// Users: their creation with the username and federated-identity indexes, the lookups through
// those indexes, capability edits with their audit entries, password hashes and the migration of
// capabilities from role flags.
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/identity/identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
// Refusals come in a fixed order: the form of the username, a taken username, then, for a
// federated user with a tenant, a missing tenant and a taken identity. The checks and the put
// share one change, so a name found free is still free when the user is stored.
Result<User> MemIdentity::create_user(User user) {
  // Handed to the change apart from its body, since the form of the username can be judged from
  // the request alone, without reading the tables.
  auto check = [&]() -> Result<> {
    if (auto valid = username("username", user.username); !valid) {
      // The validator has its own error type, which callers of the store do not see.
      return as_store_error(valid.error());
    }
    return {};
  };
  return frame_.change(writes("create_user"), check, [&](Inner& inner) -> Result<User> {
    TenancyArea& tenancy = *inner.tenancy;
    Users& users = tenancy.users;
    // A taken username or federated identity refuses, also when this user's id holds it.
    if (users.user_by_username.contains(user.username)) {
      return username_taken(user.username);
    }
    // Runs ahead of the tenant and federation checks, so that they and the put work on the user as
    // this call leaves it.
    settle_rejoin(user, tenancy.tenant_unlink.find(user.id));
    // The federation key needs both a tenant and an identity. A user with just one of the two
    // skips this block and has no key to look up.
    if (user.federated && user.tenant_id) {
      // An unknown tenant answers before the identity is looked up, so it is reported as not found
      // and not as a conflict.
      if (!tenancy.tenants.contains(*user.tenant_id)) return not_found();
      if (users.user_by_federation.contains(FederatedIdentity{
              *user.tenant_id, user.federated->issuer, user.federated->subject})) {
        return federated_identity_taken(*user.tenant_id, *user.federated);
      }
    }
    // A user stored under this id before takes its username and federated identity with it.
    TRY(tenancy.users.put(user.id, user));
    // This is the record as stored, after the rejoin step, which may differ from what the caller
    // passed in.
    return user;
  });
}

Result<std::optional<User>> MemIdentity::get_user_by_id(const Uuid& id) {
  return frame_.look(reads("get_user_by_id"),
                     [&](const Inner& inner) -> Result<std::optional<User>> {
                       return copy_if_stored(inner.tenancy->users, id);
                     });
}

// Takes two steps under one look: the index turns the username into an id, and the id then finds
// the record. Both read the same state, so no change can slip in between them.
Result<std::optional<User>> MemIdentity::get_user_by_username(std::string_view username) {
  return frame_.look(reads("get_user_by_username"),
                     [&](const Inner& inner) -> Result<std::optional<User>> {
                       const Users& users = inner.tenancy->users;
                       // The username is looked up exactly as given; nothing here trims it or
                       // folds its case.
                       const Uuid* id = users.user_by_username.find(username);
                       // An unknown username is an ordinary answer here, an empty optional and not
                       // an error.
                       if (!id) return std::nullopt;
                       return copy_if_stored(users, *id);
                     });
}

Result<std::optional<User>> MemIdentity::get_user_by_federation(const Uuid& tenant_id,
                                                                std::string_view issuer,
                                                                std::string_view subject) {
  return frame_.look(reads("get_user_by_federation"),
                     [&](const Inner& inner) -> Result<std::optional<User>> {
                       const Users& users = inner.tenancy->users;
                       // Tenant, issuer and subject form the key together, so one subject under
                       // two tenants is two identities. The views are copied into strings because
                       // the key is built from strings.
                       const Uuid* id = users.user_by_federation.find(
                           FederatedIdentity{tenant_id, std::string(issuer), std::string(subject)});
                       if (!id) return std::nullopt;
                       return copy_if_stored(users, *id);
                     });
}

Result<bool> MemIdentity::has_any_user() {
  return frame_.look(reads("has_any_user"), [](const Inner& inner) -> Result<bool> {
    return !inner.tenancy->users.empty();
  });
}

// The edit and its audit entry belong to one change. An unknown user gives an empty optional, and
// the audit entry is then dropped.
Result<std::optional<CapabilityEditOutcome>> MemIdentity::edit_user_capability(
    const Uuid& user_id, CapabilityEdit edit, AuditOutboxEntry audit) {
  return frame_.change(writes("edit_user_capability"),
                       [&](Inner& inner) -> Result<std::optional<CapabilityEditOutcome>> {
                         // Capabilities are no index's key: the edit stays in place.
                         auto& users = inner.tenancy->users.in_place();
                         const auto found = users.find(user_id);
                         if (found == users.end()) return std::nullopt;
                         User& user = found->second;
                         const bool changed = edit.apply(user.capabilities);
                         // An edit that alters nothing leaves no audit entry, yet the caller still
                         // gets the user, with changed set to false.
                         if (changed) file_audit(inner, std::move(audit));
                         return CapabilityEditOutcome{user, changed};
                       });
}

// Granting and revoking differ just in the kind of edit; the lookup, the audit rule and the answer
// are those of edit_user_capability.
Result<std::optional<CapabilityEditOutcome>> MemIdentity::grant_user_capability(
    const Uuid& user_id, Capability capability, AuditOutboxEntry audit) {
  return edit_user_capability(user_id, {CapabilityEdit::Kind::Grant, capability}, std::move(audit));
}

Result<std::optional<CapabilityEditOutcome>> MemIdentity::revoke_user_capability(
    const Uuid& user_id, Capability capability, AuditOutboxEntry audit) {
  return edit_user_capability(user_id, {CapabilityEdit::Kind::Revoke, capability},
                              std::move(audit));
}

// Finds the user through the username index, but an unknown name is a not-found error here, unlike
// in get_user_by_username, which answers with an empty optional.
Result<User> MemIdentity::update_user_password_hash(std::string_view username,
                                                    std::string password_hash) {
  return frame_.change(writes("update_user_password_hash"), [&](Inner& inner) -> Result<User> {
    Users& users = inner.tenancy->users;
    const Uuid* id = users.user_by_username.find(username);
    if (!id) return not_found();
    // Editing in place is enough because the username and the federated identity, by which the
    // indexes find a user, stay as they are. A change to either would have to go through put.
    User& user = *TRY(stored(users.in_place(), *id));
    user.password_hash = std::move(password_hash);
    return user;
  });
}

// Walks the whole table in one change and answers the sum of what migrate_capabilities reports for
// the users. With no users the sum is 0.
Result<uint64_t> MemIdentity::migrate_user_capabilities() {
  return frame_.change(writes("migrate_user_capabilities"), [](Inner& inner) -> Result<uint64_t> {
    uint64_t changed = 0;
    for (auto& [id, user] : inner.tenancy->users.in_place()) changed += user.migrate_capabilities();
    return changed;
  });
}

// The family's factory; its other bodies are in the files that identity.hpp names.
std::unique_ptr<IdentityStore> make_identity_store(Frame& frame) {
  return std::make_unique<MemIdentity>(frame);
}

}  // namespace corvel::store::mem
