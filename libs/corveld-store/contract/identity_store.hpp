// Who may act on the control plane and how they prove it: users with their usernames, federated
// identities and operator capabilities; their API keys; the SSH keys of users and tenants; the
// removal of a member's credentials from a tenant; the identity providers that tenants bring;
// and the binding of each silo to the one token issuer it trusts.
//
// Usernames, lookup ids, issuers and key names compare as exact bytes everywhere: no trimming, no
// case folding. Every record handed out is a copy, credential material included; the views in
// tenancy/users.hpp are what a caller shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/ssh_key.hpp"
#include "corveld-store/tenancy/tenant.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store {

/// A user after a capability edit, and whether its set changed.
struct CapabilityEditOutcome {
  User user;
  bool changed = false;
};

/// A tenant's identity provider with the tenant that holds it.
struct TenantIdpConfig {
  Uuid tenant_id;
  IdpConfig config;
};

class IdentityStore {
 public:
  virtual ~IdentityStore();

  /// Stores the caller's complete user under its id, replacing a user stored there. Refused for
  /// a username that fails its check or that another user holds, and for a federated identity
  /// already entered in its tenant; a federated user's tenant must exist. A user created again
  /// for the tenant it was removed from is stored without a tenant.
  virtual Result<User> create_user(User user) = 0;

  virtual Result<std::optional<User>> get_user_by_id(const Uuid& id) = 0;
  virtual Result<std::optional<User>> get_user_by_username(std::string_view username) = 0;
  virtual Result<std::optional<User>> get_user_by_federation(const Uuid& tenant_id,
                                                             std::string_view issuer,
                                                             std::string_view subject) = 0;
  virtual Result<bool> has_any_user() = 0;

  /// Adds or removes one capability; `audit` is filed only when the set changed. None for an
  /// unknown user, whose audit entry is dropped.
  virtual Result<std::optional<CapabilityEditOutcome>> grant_user_capability(
      const Uuid& user_id, Capability capability, AuditOutboxEntry audit) = 0;
  virtual Result<std::optional<CapabilityEditOutcome>> revoke_user_capability(
      const Uuid& user_id, Capability capability, AuditOutboxEntry audit) = 0;

  /// Replaces the password hash of the user with this username.
  virtual Result<User> update_user_password_hash(std::string_view username,
                                                 std::string password_hash) = 0;

  /// Gives every user without capabilities those of its role flags; counts the users changed.
  virtual Result<uint64_t> migrate_user_capabilities() = 0;

  /// Stores the caller's complete key under its id, replacing a key stored there. Refused for a
  /// user removed from its team and not a member again, for a team member already holding the
  /// most keys, and for a lookup id another key holds.
  virtual Result<ApiKey> create_api_key(ApiKey key) = 0;

  /// Every key of the user, in no order.
  virtual Result<std::vector<ApiKey>> list_api_keys(const Uuid& user_id) = 0;

  /// Not found for a key of another user, as for a missing one.
  virtual Result<> delete_api_key(const Uuid& user_id, const Uuid& key_id) = 0;

  virtual Result<ApiKey> get_api_key_by_lookup_id(std::string_view lookup_id) = 0;

  /// Registers a key under the id derived from its owner and its text; the owner must exist and
  /// hold no key of that name or fingerprint.
  virtual Result<SshKey> create_ssh_key_user(const Uuid& user_id, NewSshKey key,
                                             std::string fingerprint) = 0;
  virtual Result<SshKey> create_ssh_key_tenant(const Uuid& tenant_id, NewSshKey key,
                                               std::string fingerprint) = 0;

  /// The keys of the one owner, in no order; a tenant's list holds no key of its users.
  virtual Result<std::vector<SshKey>> list_ssh_keys_for_user(const Uuid& user_id) = 0;
  virtual Result<std::vector<SshKey>> list_ssh_keys_in_tenant(const Uuid& tenant_id) = 0;
  /// The tenant's shared keys, which every member may use; `NotFound` for no such tenant.
  virtual Result<std::vector<SshKey>> list_visible_ssh_keys_in_tenant(const Uuid& tenant_id) = 0;
  /// The tenant's shared keys by id.
  virtual Result<Page<SshKey>> list_ssh_keys_in_tenant_page(const Uuid& tenant_id,
                                                            const std::optional<Uuid>& after,
                                                            uint64_t limit) = 0;

  virtual Result<std::optional<SshKey>> get_ssh_key(const Uuid& id) = 0;

  /// Frees the key's name and fingerprint for its owner.
  virtual Result<> delete_ssh_key(const Uuid& id) = 0;

  /// Takes the user out of the tenant in one step: its API keys go, the user loses the tenant and
  /// its federated identity there, the unlink is recorded, and `audit` is filed with the outcome
  /// in its payload. Never refused.
  virtual Result<RevokedMemberCredentials> revoke_tenant_member_credentials(
      const Uuid& user_id, const Uuid& tenant_id, bool missing_row_settled, Time unlinked_at,
      AuditOutboxEntry audit) = 0;

  /// Stores the tenant's one configuration, replacing its earlier one and freeing that one's
  /// issuer. Refused for an issuer that another tenant claims.
  virtual Result<IdpConfig> put_idp_config(const Uuid& tenant_id, IdpConfig config) = 0;

  virtual Result<std::optional<IdpConfig>> get_idp_config(const Uuid& tenant_id) = 0;

  /// Every configuration, client secrets included, in no order.
  virtual Result<std::vector<TenantIdpConfig>> list_idp_configs() = 0;

  virtual Result<> delete_idp_config(const Uuid& tenant_id) = 0;

  /// The tenant that configured exactly this issuer text.
  virtual Result<TenantIdpConfig> get_idp_config_by_issuer(std::string_view issuer) = 0;

  /// Binds the silo to the issuer with its trailing "/" removed, freeing the silo's earlier
  /// issuer; refused for an issuer bound to another silo. Every success raises the generation.
  virtual Result<SiloIssuerBinding> put_silo_issuer_binding(SiloIssuerBinding binding) = 0;

  virtual Result<SiloIssuerBinding> get_silo_issuer_binding(const Uuid& silo_id) = 0;

  /// Every binding, in no order.
  virtual Result<std::vector<SiloIssuerBinding>> list_silo_issuer_bindings() = 0;

  virtual Result<> delete_silo_issuer_binding(const Uuid& silo_id) = 0;

  /// Stores the list once per store: true when this call seeded, false when a seed had run.
  /// Refused, with nothing stored, when an issuer of the list is bound to another silo or named
  /// for two silos within the list.
  virtual Result<bool> seed_silo_issuer_bindings_once(std::vector<SiloIssuerBinding> bindings) = 0;

  virtual Result<bool> silo_issuers_seeded() = 0;

  virtual Result<uint64_t> read_silo_issuer_generation() = 0;

  /// Blocks until the generation is beyond `after` or `timeout` has passed, and gives the
  /// generation as last read: a value not beyond `after` means the time ran out.
  virtual Result<uint64_t> wait_silo_issuer_generation(uint64_t after, Duration timeout) = 0;
};

}  // namespace corvel::store
