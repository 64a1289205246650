// The stored state of silos, tenants, users, API keys, identity providers and issuer bindings. Each
// field belongs to the operations that read or write it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/tenancy/billing_catalog.hpp"
#include "corveld-store/tenancy/billing_connection.hpp"
#include "corveld-store/tenancy/provisioning.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/ssh_key.hpp"
#include "corveld-store/tenancy/standing.hpp"
#include "corveld-store/tenancy/tenant.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store::mem {

/// A name within its parent: (silo, tenant name), (tenant, project name).
using NameIn = std::pair<Uuid, std::string>;

struct Silos : Table<Silo> {
  using Table::Table;
  Unique<std::string> silo_names{[](const Silo& silo) { return silo.name; },
                                 [](const Silo& silo) { return silo_name_taken(silo.name); }};
  CORVEL_TABLE_INDEXES(silo_names)
};

struct Tenants : Table<Tenant> {
  using Table::Table;
  Unique<NameIn> tenant_names{
      [](const Tenant& tenant) { return NameIn{tenant.silo_id, tenant.name}; },
      [](const Tenant& tenant) { return tenant_name_taken(tenant.name, tenant.silo_id); }};
  CORVEL_TABLE_INDEXES(tenant_names)
};

struct Projects : Table<Project> {
  using Table::Table;
  Unique<NameIn> project_names{
      [](const Project& project) { return NameIn{project.tenant_id, project.name}; },
      [](const Project& project) { return project_name_taken(project.name, project.tenant_id); }};
  Many<Uuid> projects_by_tenant{[](const Project& project) { return project.tenant_id; }};
  CORVEL_TABLE_INDEXES(project_names, projects_by_tenant)
};

// Users, their keys, identity providers and issuer bindings.

/// (tenant, issuer, subject) of a federated user bound to a tenant.
using FederatedIdentity = std::tuple<Uuid, std::string, std::string>;
/// (owner, name) or (owner, fingerprint) of an SSH key.
using OwnerText = std::pair<Uuid, std::string>;

struct Users : Table<User> {
  using Table::Table;
  Unique<std::string> user_by_username{[](const User& u) { return u.username; },
                                       [](const User& u) { return username_taken(u.username); }};
  Unique<FederatedIdentity> user_by_federation{
      [](const User& u) -> std::optional<FederatedIdentity> {
        if (!u.tenant_id || !u.federated) return std::nullopt;
        return FederatedIdentity{*u.tenant_id, u.federated->issuer, u.federated->subject};
      },
      [](const User& u) { return federated_identity_taken(*u.tenant_id, *u.federated); }};
  CORVEL_TABLE_INDEXES(user_by_username, user_by_federation)
};

struct ApiKeys : Table<ApiKey> {
  using Table::Table;
  Unique<std::string> api_key_by_lookup_id{
      [](const ApiKey& k) { return k.lookup_id; },
      [](const ApiKey& k) { return lookup_id_taken(k.lookup_id); }};
  Many<Uuid> api_keys_by_user{[](const ApiKey& k) { return k.user_id; }};
  CORVEL_TABLE_INDEXES(api_key_by_lookup_id, api_keys_by_user)
};

/// The (owner, text) key of an SSH key of the owner kind `Scope`.
template <class Scope>
std::optional<OwnerText> owned_by(const SshKey& key, const std::string& text) {
  const Scope* owner = key.scope.get_if<Scope>();
  if (!owner) return std::nullopt;
  if constexpr (std::is_same_v<Scope, SshKeyScope::Tenant>) {
    return OwnerText{owner->tenant_id, text};
  } else {
    return OwnerText{owner->user_id, text};
  }
}

struct SshKeys : Table<SshKey> {
  using Table::Table;
  Unique<OwnerText> tenant_ssh_key_names{
      [](const SshKey& k) { return owned_by<SshKeyScope::Tenant>(k, k.name); },
      [](const SshKey& k) { return ssh_key_name_taken(k); }};
  Unique<OwnerText> tenant_ssh_key_fingerprints{
      [](const SshKey& k) { return owned_by<SshKeyScope::Tenant>(k, k.fingerprint); },
      [](const SshKey& k) { return ssh_key_fingerprint_taken(k); }};
  Unique<OwnerText> user_ssh_key_names{
      [](const SshKey& k) { return owned_by<SshKeyScope::User>(k, k.name); },
      [](const SshKey& k) { return ssh_key_name_taken(k); }};
  Unique<OwnerText> user_ssh_key_fingerprints{
      [](const SshKey& k) { return owned_by<SshKeyScope::User>(k, k.fingerprint); },
      [](const SshKey& k) { return ssh_key_fingerprint_taken(k); }};
  CORVEL_TABLE_INDEXES(tenant_ssh_key_names, tenant_ssh_key_fingerprints, user_ssh_key_names,
                       user_ssh_key_fingerprints)
};

/// By tenant id.
struct IdpConfigs : Table<IdpConfig> {
  using Table::Table;
  Unique<std::string> idp_config_by_issuer{
      [](const IdpConfig& c) { return c.issuer_url; },
      [](const IdpConfig& c) { return idp_issuer_claimed(c.issuer_url); }};
  CORVEL_TABLE_INDEXES(idp_config_by_issuer)
};

/// By silo id.
struct SiloIssuerBindings : Table<SiloIssuerBinding> {
  using Table::Table;
  Unique<std::string> silo_issuer_binding_by_issuer{
      [](const SiloIssuerBinding& b) { return b.issuer_url; },
      [](const SiloIssuerBinding& b) { return issuer_bound_elsewhere(b.issuer_url); }};
  CORVEL_TABLE_INDEXES(silo_issuer_binding_by_issuer)
};

// Signup.

/// (silo, code hash) of an invite; (silo, signature hash) of a solved challenge.
using SiloText = std::pair<Uuid, std::string>;
/// (tenant, address) of an open invitation.
using TenantText = std::pair<Uuid, std::string>;

/// In id order, for the listing that pages.
struct SignupInvites : PagedTable<SignupInvite> {
  using Table::Table;
  Unique<SiloText> signup_invite_codes{
      [](const SignupInvite& i) { return SiloText{i.silo_id, i.code_hash}; },
      [](const SignupInvite& i) { return invite_code_taken(i.silo_id); }};
  CORVEL_TABLE_INDEXES(signup_invite_codes)
};

struct TenantInvitations : Table<TenantInvitation> {
  using Table::Table;
  Unique<TenantText> tenant_invitation_by_email{
      [](const TenantInvitation& i) { return TenantText{i.tenant_id, i.email}; },
      [](const TenantInvitation& i) { return invitation_open(i.email); }};
  CORVEL_TABLE_INDEXES(tenant_invitation_by_email)
};

struct TenancyArea {
  TenancyArea() = default;
  explicit TenancyArea(MapSeeds& seeds)
      : silos(seeds),
        tenants(seeds),
        projects(seeds),
        tenant_standings(seeds),
        silo_image_settings(seeds),
        silo_provisioning_policy(seeds),
        tenant_onboarding_profile(seeds),
        // Users, their keys, identity providers and issuer bindings; signup.
        users(seeds),
        tenant_unlink(seeds),
        api_keys(seeds),
        ssh_keys(seeds),
        idp_configs(seeds),
        silo_issuer_binding(seeds),
        silo_signup_policy(seeds),
        tenant_invitations(seeds),
        // Billing connections.
        billing_connections(seeds),
        billing_credentials(seeds),
        billing_catalog_state(seeds) {}

  // Silos, tenants, projects and what is kept beside them, each by its owner's id.
  Silos silos;
  Tenants tenants;
  Projects projects;
  Table<TenantStanding> tenant_standings;
  Table<SiloImageSettings> silo_image_settings;
  Table<SiloProvisioningPolicy> silo_provisioning_policy;
  Table<TenantOnboardingProfile> tenant_onboarding_profile;

  // Users, their keys, identity providers and issuer bindings.
  Users users;
  /// Left by removing a member, under the user's id.
  Table<TenantUnlink> tenant_unlink;
  ApiKeys api_keys;
  SshKeys ssh_keys;
  IdpConfigs idp_configs;
  SiloIssuerBindings silo_issuer_binding;
  /// Raised by every change of the bindings, stopping at the largest value.
  uint64_t silo_issuer_generation = 0;
  bool silo_issuers_seeded = false;

  // Signup.
  Table<SiloSignupPolicy> silo_signup_policy;
  std::map<SiloText, SolvedChallenge> signup_solved_challenges;
  SignupInvites signup_invites;
  std::map<Uuid, SignupRequest> signup_requests;
  std::map<Uuid, SignupSession> signup_session;
  TenantInvitations tenant_invitations;

  // Billing connections, their keys kept apart, and catalog states, each by silo id.
  Table<BillingConnection> billing_connections;
  Table<BillingCredential> billing_credentials;
  Table<BillingCatalogState> billing_catalog_state;

  bool operator==(const TenancyArea&) const = default;
  CORVEL_AREA_TABLES(silos, tenants, projects, tenant_standings, silo_image_settings,
                     silo_provisioning_policy, tenant_onboarding_profile, users, tenant_unlink,
                     api_keys, ssh_keys, idp_configs, silo_issuer_binding, silo_signup_policy,
                     signup_invites, tenant_invitations, billing_connections, billing_credentials,
                     billing_catalog_state)
};

}  // namespace corvel::store::mem
