// The identity family of the in-memory store: users, API keys, SSH keys, the removal of a
// member's credentials, identity providers and silo issuer bindings, all in `TenancyArea`. Its
// bodies are split by subject: users.cpp, api_keys.cpp, ssh_keys.cpp, idp_configs.cpp and
// silo_issuers.cpp.
#pragma once

#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Holds no state of its own: the key, provider and issuer methods hand a body to the shared frame,
// which runs it under the state lock. Arguments are captured by reference, which works because the
// frame runs the body before the method returns.
class MemIdentity final : public IdentityStore {
 public:
  explicit MemIdentity(Frame& frame) : frame_(frame) {}

  Result<User> create_user(User user) override;
  Result<std::optional<User>> get_user_by_id(const Uuid& id) override;
  Result<std::optional<User>> get_user_by_username(std::string_view username) override;
  Result<std::optional<User>> get_user_by_federation(const Uuid& tenant_id, std::string_view issuer,
                                                     std::string_view subject) override;
  Result<bool> has_any_user() override;
  Result<std::optional<CapabilityEditOutcome>> grant_user_capability(
      const Uuid& user_id, Capability capability, AuditOutboxEntry audit) override;
  Result<std::optional<CapabilityEditOutcome>> revoke_user_capability(
      const Uuid& user_id, Capability capability, AuditOutboxEntry audit) override;
  Result<User> update_user_password_hash(std::string_view username,
                                         std::string password_hash) override;
  Result<uint64_t> migrate_user_capabilities() override;

  // The count checked against the cap includes a key of the same owner already stored under this
  // id, since the refusal is settled before that key is replaced.
  Result<ApiKey> create_api_key(ApiKey key) override;
  Result<std::vector<ApiKey>> list_api_keys(const Uuid& user_id) override;
  // Ownership is checked under the same write lock as the erase, so the key cannot change hands
  // between the two.
  Result<> delete_api_key(const Uuid& user_id, const Uuid& key_id) override;
  Result<ApiKey> get_api_key_by_lookup_id(std::string_view lookup_id) override;
  // Keys are found by user, not by tenant, so a plan that revokes keys takes all that the user
  // holds. The audit entry is filed in the same body as the removal, after its payload is
  // completed with the outcome, so no reader sees one without the other.
  Result<RevokedMemberCredentials> revoke_tenant_member_credentials(
      const Uuid& user_id, const Uuid& tenant_id, bool missing_row_settled, Time unlinked_at,
      AuditOutboxEntry audit) override;

  // The fingerprint is stored as the caller gives it; only the id is derived here.
  Result<SshKey> create_ssh_key_user(const Uuid& user_id, NewSshKey key,
                                     std::string fingerprint) override;
  Result<SshKey> create_ssh_key_tenant(const Uuid& tenant_id, NewSshKey key,
                                       std::string fingerprint) override;
  Result<std::vector<SshKey>> list_ssh_keys_for_user(const Uuid& user_id) override;
  Result<std::vector<SshKey>> list_ssh_keys_in_tenant(const Uuid& tenant_id) override;
  // Refuses a tenant that is not stored, where `list_ssh_keys_in_tenant` answers an empty list.
  Result<std::vector<SshKey>> list_visible_ssh_keys_in_tenant(const Uuid& tenant_id) override;
  Result<Page<SshKey>> list_ssh_keys_in_tenant_page(const Uuid& tenant_id,
                                                    const std::optional<Uuid>& after,
                                                    uint64_t limit) override;
  Result<std::optional<SshKey>> get_ssh_key(const Uuid& id) override;
  Result<> delete_ssh_key(const Uuid& id) override;

  Result<IdpConfig> put_idp_config(const Uuid& tenant_id, IdpConfig config) override;
  Result<std::optional<IdpConfig>> get_idp_config(const Uuid& tenant_id) override;
  Result<std::vector<TenantIdpConfig>> list_idp_configs() override;
  Result<> delete_idp_config(const Uuid& tenant_id) override;
  Result<TenantIdpConfig> get_idp_config_by_issuer(std::string_view issuer) override;

  // Answers the normalized binding, which may differ from the one passed in.
  Result<SiloIssuerBinding> put_silo_issuer_binding(SiloIssuerBinding binding) override;
  Result<SiloIssuerBinding> get_silo_issuer_binding(const Uuid& silo_id) override;
  Result<std::vector<SiloIssuerBinding>> list_silo_issuer_bindings() override;
  Result<> delete_silo_issuer_binding(const Uuid& silo_id) override;
  // True if this call did the seeding, false if an earlier one had.
  Result<bool> seed_silo_issuer_bindings_once(std::vector<SiloIssuerBinding> bindings) override;
  Result<bool> silo_issuers_seeded() override;
  Result<uint64_t> read_silo_issuer_generation() override;
  // A timeout is not an error: it answers the generation last read, so the caller compares the
  // answer with `after` to tell whether anything changed.
  Result<uint64_t> wait_silo_issuer_generation(uint64_t after, Duration timeout) override;

 private:
  /// The shared step of a grant and a revoke.
  Result<std::optional<CapabilityEditOutcome>> edit_user_capability(const Uuid& user_id,
                                                                    CapabilityEdit edit,
                                                                    AuditOutboxEntry audit);

  // Not owned; the frame must outlive this object.
  Frame& frame_;
};

}  // namespace corvel::store::mem
