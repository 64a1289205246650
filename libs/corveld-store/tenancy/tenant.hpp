// A tenant, a customer container inside a silo, and what sits below it: its projects, the roles
// it grants its members and its open invitations. With them, the outcome of removing a member
// (kept in the removal's audit payload), the refusal to delete a tenant that has projects, and a
// tenant's instances as placement sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/error.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"
#include "corveld-store/compute/instance.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store {

struct Tenant {
  Uuid id;
  Uuid silo_id;
  std::string name;
  std::string description;
  Time created_at;
  /// Both present or both absent: the tenant's workspace and the storage cluster that carries it.
  std::optional<Uuid> storage_workspace_id;
  std::optional<Uuid> storage_cluster_id;
  CORVEL_DESCRIBED;
};

struct NewTenant {
  std::string name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;

  /// The tenant this request creates; an absent description is stored as the empty text.
  Tenant tenant(const Uuid& id, const Uuid& silo_id, Time created_at) const;
};

/// A present key replaces the field; an absent or null one leaves it.
struct TenantUpdate {
  std::optional<std::string> name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;
};

/// An operator account bound to one tenant; the password is in clear text.
struct NewSiloTenantUser {
  std::string username;
  std::string password;
  CORVEL_DESCRIBED;
};

struct Project {
  Uuid id;
  Uuid tenant_id;
  std::string name;
  std::string description;
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewProject {
  std::string name;
  std::optional<std::string> description;
  CORVEL_DESCRIBED;

  /// The project this request creates; an absent description is stored as the empty text.
  Project project(const Uuid& id, const Uuid& tenant_id, Time created_at) const;
};

struct TenantInvitation {
  Uuid id;
  Uuid tenant_id;
  std::string email;  ///< canonical: trimmed, lower case
  std::vector<TenantRole> roles;
  Uuid invited_by;
  std::string ticket_hash;  ///< lower-case SHA-256 hex of the identity service's ticket
  Time created_at;
  Time expires_at;
  CORVEL_DESCRIBED;
};

/// A tenant's instance as placement sees it: the instance and the fault domain of its host.
struct TenantInstanceProjection {
  Instance instance;
  std::optional<std::string> fault_domain;
  CORVEL_DESCRIBED;
};

/// What became of a removed member's user row.
enum class MemberRowOutcome { Unlinked, NoTenant, OtherTenant, Missing };
CORVEL_DESCRIBED_ENUM(MemberRowOutcome);

/// The outcome of removing a member from a tenant, carried in the removal's audit payload.
struct RevokedMemberCredentials {
  static constexpr size_t REVOKED_KEY_ID_CAP = 100;

  uint64_t api_keys_revoked = 0;  ///< all of them, also those past the cap
  std::vector<Uuid> api_key_ids;  ///< the first `REVOKED_KEY_ID_CAP` recorded
  MemberRowOutcome member_row = MemberRowOutcome::Missing;
  std::optional<std::string> username;  ///< not part of the payload

  void record_key(const Uuid& key_id);

  /// Sets the three payload keys, replacing what they held; a payload that is not an object
  /// becomes one.
  void complete_payload(record::Value& payload) const;

  /// None unless the payload holds all three keys, well formed.
  static std::optional<RevokedMemberCredentials> from_payload(const record::Value& payload,
                                                              std::optional<std::string> username);
};

/// The refusals of an invitation under a stored id, and of a second open one for an address.
Error invitation_exists(const Uuid& id);
Error invitation_open(std::string_view email);

/// What the user record is to the tenant a member is removed from; `user` is null when none is
/// stored.
MemberRowOutcome member_row_of(const User* user, const Uuid& tenant_id);

/// What removing a member does to its keys and its unlink record.
struct MemberRevocation {
  bool revoke_keys = false;
  bool record_unlink = false;
};
/// `missing_row_settled` keeps the keys of a missing user and an unlink already on record.
MemberRevocation member_revocation(MemberRowOutcome row, bool missing_row_settled,
                                   bool unlink_on_record);

/// The refusal of deleting a tenant that still has projects.
Error tenant_has_projects(const Uuid& tenant_id);

/// Binds the tenant to a storage workspace on a cluster, once: a tenant with either half of a
/// binding is refused.
Result<> bind_storage(Tenant& tenant, const Uuid& workspace_id, const Uuid& storage_cluster_id);
/// Clears both halves; a tenant with neither is refused.
Result<> clear_storage_binding(Tenant& tenant);

/// The refusals of a name another tenant of the silo, or another project of the tenant, holds,
/// and of a tenant id that is taken; names are quoted.
Error tenant_name_taken(std::string_view name, const Uuid& silo_id);
Error tenant_exists(const Uuid& tenant_id);
Error project_name_taken(std::string_view name, const Uuid& tenant_id);

/// The refusal of deleting a project that still holds records of a kind ("VPCs").
Error project_still_has(const Uuid& project_id, std::string_view kind);

}  // namespace corvel::store
