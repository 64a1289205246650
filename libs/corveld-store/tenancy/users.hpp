// Users, their API keys and identity providers, and the vocabularies of authority: what a
// cluster-wide operator may do (`Capability`), which roles a tenant grants its members
// (`TenantRole`), and on whose behalf a shared resource is claimed (`Claimant`).
//
// The stored records hold credential material (a password hash, a key's secret hash, a client
// secret); their views, which the admin API answers with, never do, and the debug forms of the
// stored records mask it.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "corvel-base/error.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

/// Held and written in this order.
enum class Capability { SystemRead, SystemOperate, SystemConfigWrite, StorageAdmin };
CORVEL_DESCRIBED_ENUM(Capability);

using Capabilities = std::set<Capability>;

/// All four for root, read and operate for a fleet operator, none otherwise.
Capabilities capabilities_for_role(bool is_root, bool fleet_admin);

struct CapabilityEdit {
  enum class Kind { Grant, Revoke };
  Kind kind = Kind::Grant;
  Capability capability = Capability::SystemRead;

  /// Whether the set changed: granting one held, or revoking one not held, changes nothing.
  bool apply(Capabilities& capabilities) const;
};

enum class TenantRole { Admin, Member, Viewer, BillingViewer, BillingManager };
CORVEL_DESCRIBED_ENUM(TenantRole);

/// The identity service's name for the role, under which it stores a grant.
std::string_view identity_name(TenantRole role);

/// The role whose identity-service name this is, compared exactly; none for any other text.
std::optional<TenantRole> from_identity_name(std::string_view name);

/// On whose behalf something is claimed: an operator (no party), a tenant, or a silo, which is
/// what a tenant claims shared address ranges as. `may_use` compares the party's id with the
/// list a resource is restricted to.
struct Claimant {
  std::optional<Uuid> tenant_id;  ///< the party's id: a tenant's, or a silo's for `by_silo`

  static Claimant by_operator() { return {}; }
  static Claimant by_tenant(const Uuid& tenant_id) { return {tenant_id}; }
  static Claimant by_silo(const Uuid& silo_id) { return {silo_id}; }

  /// Whether the claimant may use a resource restricted to `allowed`; an empty list restricts
  /// nothing.
  bool may_use(std::span<const Uuid> allowed) const;
};

enum class ApiKeyScope {
  Full,
  ReadOnly,
  TenantWrite,
  AuditOnly,
  Agent,
  Booter,
  KeshEnroll,
  Dnsedge,
  Certs
};
CORVEL_DESCRIBED_ENUM(ApiKeyScope);

/// The most keys a user bound to a tenant may hold at a time.
inline constexpr size_t MEMBER_API_KEY_LIMIT = 100;

/// The text of the refusal of a team member's key past the limit.
std::string member_key_limit_refusal();

/// How a federated user is known to its identity provider.
struct Federation {
  std::string issuer;
  std::string subject;
  CORVEL_DESCRIBED;
};

struct User {
  Uuid id;
  std::string username;
  std::string password_hash;
  std::optional<Uuid> tenant_id;  ///< absent for a cluster-wide account
  std::optional<Federation> federated;
  bool is_root = false;
  bool fleet_admin = false;
  Capabilities capabilities;
  Time created_at;
  CORVEL_DESCRIBED;

  /// Gives a user without capabilities those of its role flags; whether it changed.
  bool migrate_capabilities();
};

struct UserView {
  Uuid id;
  std::string username;
  bool is_root = false;
  Time created_at;
  Capabilities capabilities;
  std::optional<Uuid> tenant_id;
  CORVEL_DESCRIBED;

  static UserView from(User user);
};

struct ApiKey {
  Uuid id;
  Uuid user_id;
  std::string description;
  std::string lookup_id;  ///< the non-secret identifier by which a presented key is found
  std::string secret_hash;
  Time created_at;
  std::optional<Uuid> bound_to_cn;
  ApiKeyScope scope = ApiKeyScope::Full;
  CORVEL_DESCRIBED;
};

struct ApiKeyView {
  Uuid id;
  Uuid user_id;
  std::string description;
  ApiKeyScope scope = ApiKeyScope::Full;
  std::optional<Uuid> bound_to_cn;
  Time created_at;
  CORVEL_DESCRIBED;

  static ApiKeyView from(ApiKey key);
};

/// A tenant's own identity provider.
struct IdpConfig {
  std::string issuer_url;
  std::string client_id;
  std::string client_secret;
  std::optional<std::string> audience;
  CORVEL_DESCRIBED;
};

struct IdpConfigView {
  std::string issuer_url;
  std::string client_id;
  std::optional<std::string> audience;
  CORVEL_DESCRIBED;

  static IdpConfigView from(IdpConfig config);
};

/// Left under a user's id when the user was removed from a tenant's team.
struct TenantUnlink {
  Uuid tenant_id;
  Time unlinked_at;
  CORVEL_DESCRIBED;
};

/// The refusals of a second holder of a username, a federated identity within a tenant, an API
/// key's lookup id and an identity provider's issuer; the texts they quote are in quoted form.
Error username_taken(std::string_view username);
Error federated_identity_taken(const Uuid& tenant_id, const Federation& federation);
Error lookup_id_taken(std::string_view lookup_id);
Error idp_issuer_claimed(std::string_view issuer_url);

/// A user created again for the tenant it was removed from loses that tenant, and with it its
/// federated identity there; whether it did.
bool settle_rejoin(User& user, const TenantUnlink* unlink);

/// Why no API key may be created for the owner: it was removed from its team and is no member
/// now, or it is a member already holding `MEMBER_API_KEY_LIMIT` keys. `owner` is null for an id
/// that names no user.
std::optional<Error> api_key_refusal(const User* owner, bool removed_from_team, size_t keys_held);

}  // namespace corvel::store
