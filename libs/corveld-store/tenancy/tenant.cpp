/*
 * Describes the tenancy records for the record layer and holds the rules that create, bind and
 * unbind them. Creation requests turn into stored records with the ids and time the caller
 * supplies, and the refusal builders only word an error, leaving the check that leads to it to the
 * caller. Removing a member runs in steps: its user row is classified, the class decides whether
 * keys are revoked and an unlink recorded, and the revoked keys are gathered into a result that is
 * written into an audit payload and can be read back from it. Nothing here reads or writes a
 * store; the functions work on the values passed in.
 */
#include "corveld-store/tenancy/tenant.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(Tenant,
              doc("A logical customer container inside a `Silo`. Tenants own users, projects and "
                  "per-tenant resources; a silo is the brand-level identity / billing / catalog "
                  "parent. The record holds only structural fields: no billing fields, no "
                  "identity-provider overrides and no user-tenant membership."),
              FIELD(id), FIELD(silo_id), FIELD(name), FIELD(description), FIELD(created_at),
              FIELD(storage_workspace_id)
                  .defaulted()
                  .doc("The workspace this tenant is bound to on its backing object-storage "
                       "cluster. Absent when the tenant was created before workspace binding "
                       "existed, or when the fleet has no `storage.default_s3_cluster_id` "
                       "setting."),
              FIELD(storage_cluster_id)
                  .defaulted()
                  .doc("The `StorageCluster` that carries `storage_workspace_id`; absent exactly "
                       "when `storage_workspace_id` is absent."));

CORVEL_RECORD(NewTenant,
              doc("Request body for creating a tenant. The owning silo comes from the URL path, "
                  "not the body."),
              FIELD(name), FIELD(description).defaulted());

CORVEL_RECORD(TenantUpdate, doc("Fields of a tenant an operator may change after creation."),
              FIELD(name).defaulted(), FIELD(description).defaulted());

CORVEL_RECORD(
    NewSiloTenantUser,
    doc("Request body for `POST /v1/system/silos/{silo}/tenants/{tenant}/users`: the "
        "operator-driven creation of a tenant-bound operator account. It mints test or "
        "non-federated tenant principals for end-to-end verification; federated users keep "
        "arriving through just-in-time creation at OIDC login, and this endpoint is the "
        "cluster-wide equivalent for environments without an external identity provider yet. The "
        "silo and the tenant come from the path, not the body."),
    FIELD(username).doc("Operator username (must be unique across the cluster)."),
    FIELD(password).secret().doc("The response does NOT include the hash."));

CORVEL_RECORD(Project,
              doc("The sub-tenancy boundary inside a tenant: workload resources (instances, "
                  "volumes, networks) nest under projects. Projects are parented by tenants, not "
                  "by silos; the owning silo, when needed, is found through the tenant's "
                  "`silo_id`."),
              FIELD(id), FIELD(tenant_id), FIELD(name), FIELD(description), FIELD(created_at));

CORVEL_RECORD(NewProject,
              doc("Request body for creating a project. The owning tenant comes from the URL "
                  "path, not the body."),
              FIELD(name), FIELD(description).defaulted());

CORVEL_RECORD(
    TenantInvitation,
    doc("An invitation to join a tenant, held until the address accepts it or the ticket behind "
        "it expires. The ticket lives in the identity service; this record lets the tenant see "
        "and revoke what is pending."),
    FIELD(id), FIELD(tenant_id),
    FIELD(email).doc("Canonical (lowercased, trimmed) address the invitation was sent to."),
    FIELD(roles).doc("The roles the account is granted on acceptance."), FIELD(invited_by),
    FIELD(ticket_hash)
        .doc("SHA-256 (lowercase hex) of the duzazadov registration ticket, the handle a "
             "revocation names. The ticket itself is never stored."),
    FIELD(created_at), FIELD(expires_at));

CORVEL_RECORD(TenantInstanceProjection, FIELD(instance).flatten(), FIELD(fault_domain));

// These strings are what complete_payload puts under "member_row" and from_payload reads back, so
// changing one affects payloads that are already written.
CORVEL_ENUM(MemberRowOutcome, doc("What became of a removed member's user row."),
            MEMBER(Unlinked, "unlinked"), MEMBER(NoTenant, "no_tenant"),
            MEMBER(OtherTenant, "other_tenant"), MEMBER(Missing, "missing"));

Error invitation_exists(const Uuid& id) {
  return conflict("invitation {} already exists", id);
}

Error invitation_open(std::string_view email) {
  return conflict("{} already has an open invitation", email);
}

// Classifies the row without changing it: Unlinked means that the user is still tied to this very
// tenant, which is the one case where the removal has a link to undo. A user tied to tenant B
// gives OtherTenant when the removal is from tenant A.
MemberRowOutcome member_row_of(const User* user, const Uuid& tenant_id) {
  if (!user) return MemberRowOutcome::Missing;
  if (!user->tenant_id) return MemberRowOutcome::NoTenant;
  return *user->tenant_id == tenant_id ? MemberRowOutcome::Unlinked : MemberRowOutcome::OtherTenant;
}

// Both flags matter for a missing row only. For the other outcomes the row itself shows whether
// the member belonged to this tenant, so the flags are ignored.
MemberRevocation member_revocation(MemberRowOutcome row, bool missing_row_settled,
                                   bool unlink_on_record) {
  switch (row) {
    case MemberRowOutcome::Unlinked:
      return {.revoke_keys = true, .record_unlink = true};
    case MemberRowOutcome::Missing:
      // Until a missing row is settled it is handled like a member of the tenant, even when an
      // unlink is already on record. Once settled, the keys stay and the unlink is recorded only
      // if it is not there yet, so a repeated removal adds nothing.
      if (!missing_row_settled) return {.revoke_keys = true, .record_unlink = true};
      return {.revoke_keys = false, .record_unlink = !unlink_on_record};
    case MemberRowOutcome::NoTenant:
    case MemberRowOutcome::OtherTenant:
      break;
  }
  // Reached by users with no tenant or with another one: both members default to false, so their
  // keys and their unlink record are left alone.
  return {};
}

// The count goes up before the cap is tested, so it stays exact while the list stops growing.
// After 150 calls api_keys_revoked is 150 and api_key_ids holds the first 100.
void RevokedMemberCredentials::record_key(const Uuid& key_id) {
  api_keys_revoked += 1;
  if (api_key_ids.size() < REVOKED_KEY_ID_CAP) api_key_ids.push_back(key_id);
}

void RevokedMemberCredentials::complete_payload(record::Value& payload) const {
  // This must come before as_object, whose result is dereferenced at once. An object payload keeps
  // its other keys; any other value is dropped for an empty object.
  if (!payload.is_object()) payload = record::Object{};
  auto& members = *payload.as_object();
  members.set("api_keys_revoked", record::Value::natural(api_keys_revoked));
  members.set("api_key_ids", record::to_value(api_key_ids));
  members.set("member_row", record::to_value(member_row));
}

// The inverse of complete_payload. The username is never written there, so the caller passes it in
// and it is moved into the result unchecked.
std::optional<RevokedMemberCredentials> RevokedMemberCredentials::from_payload(
    const record::Value& payload, std::optional<std::string> username) {
  const auto* revoked = payload.find("api_keys_revoked");
  const auto* ids = payload.find("api_key_ids");
  const auto* row = payload.find("member_row");
  // Testing as_u64 here is what allows it to be dereferenced when the result is built; an integer
  // that does not convert to uint64_t yields none.
  if (!revoked || !ids || !row || !revoked->is_integer() || !revoked->as_u64()) {
    return std::nullopt;
  }
  auto outcome = record::from_value<MemberRowOutcome>(*row);
  if (!ids->is_array() || !outcome) return std::nullopt;

  std::vector<Uuid> key_ids;
  // One element that is not a string or not a hyphenated UUID rejects the whole payload, so a
  // partial list is never returned. An empty array is accepted.
  for (const auto& id : ids->elements()) {
    auto text = id.as_string();
    auto parsed = text ? Uuid::parse_hyphenated(*text) : std::nullopt;
    if (!parsed) return std::nullopt;
    key_ids.push_back(*parsed);
  }
  return RevokedMemberCredentials{.api_keys_revoked = *revoked->as_u64(),
                                  .api_key_ids = std::move(key_ids),
                                  .member_row = *outcome,
                                  .username = std::move(username)};
}

Error tenant_has_projects(const Uuid& tenant_id) {
  return conflict("tenant {} still has projects; delete them first", tenant_id);
}

// The message names the silo because a tenant's name is taken within its silo; for a project the
// scope is its tenant.
Error tenant_name_taken(std::string_view name, const Uuid& silo_id) {
  return conflict("tenant with name {} already exists in silo {}", quote(name), silo_id);
}

Error tenant_exists(const Uuid& tenant_id) {
  return conflict("tenant {} already exists", tenant_id);
}

Error project_name_taken(std::string_view name, const Uuid& tenant_id) {
  return conflict("project with name {} already exists in tenant {}", quote(name), tenant_id);
}

// The kind goes into the sentence as given and is followed by "delete them first", so it should be
// a plural noun: "VPCs" gives "still has VPCs attached".
Error project_still_has(const Uuid& project_id, std::string_view kind) {
  return conflict("project {} still has {} attached; delete them first", project_id, kind);
}

// The two storage fields are not set, so a new tenant starts without a binding until bind_storage
// gives it one. The request is const and its texts are copied, so it can be used again.
Tenant NewTenant::tenant(const Uuid& id, const Uuid& silo_id, Time created_at) const {
  return {.id = id,
          .silo_id = silo_id,
          .name = name,
          .description = description.value_or(""),
          .created_at = created_at};
}

Project NewProject::project(const Uuid& id, const Uuid& tenant_id, Time created_at) const {
  return {.id = id,
          .tenant_id = tenant_id,
          .name = name,
          .description = description.value_or(""),
          .created_at = created_at};
}

Result<> bind_storage(Tenant& tenant, const Uuid& workspace_id, const Uuid& storage_cluster_id) {
  // Testing for either half keeps a tenant that has only one from being overwritten. The refusal
  // comes before the first assignment, so a refused tenant is unchanged.
  if (tenant.storage_workspace_id || tenant.storage_cluster_id) {
    return conflict("tenant {} already has a storage binding", tenant.id);
  }
  tenant.storage_workspace_id = workspace_id;
  tenant.storage_cluster_id = storage_cluster_id;
  return {};
}

Result<> clear_storage_binding(Tenant& tenant) {
  // Refuses only when both halves are absent. A tenant with a single half, which bind_storage
  // refuses, can therefore be cleared here and then bound again.
  if (!tenant.storage_workspace_id && !tenant.storage_cluster_id) {
    return conflict("tenant {} has no storage binding to clear", tenant.id);
  }
  tenant.storage_workspace_id.reset();
  tenant.storage_cluster_id.reset();
  return {};
}

}  // namespace corvel::store
