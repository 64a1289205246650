/*
 * Gives the enums and records of users, API keys and identity providers their serialized
 * descriptions, and settles the small decisions made about them. The functions work on values the
 * caller has already loaded: they return an answer or an Error, or change the object passed in and
 * report whether it changed, so looking up and saving stay with the caller. Role flags become
 * capabilities through one function, which the migration of older users reuses. Tenant roles
 * translate to and from the identity service's names through a single table, and each view is
 * built from its stored record by a from() that leaves the credentials behind.
 */
#include "corveld-store/tenancy/users.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

// Capabilities are held in a std::set, which sorts by enumerator value, so the order of
// declaration decides the order in which a user's capabilities are listed.
CORVEL_ENUM(
    Capability, doc("An operator capability: it gates access to the `/v1/system/` endpoints."),
    MEMBER(SystemRead, "system-read"),
    MEMBER(SystemOperate, "system-operate")
        .doc("Change fleet resources one resource at a time, such as approving a compute node."),
    MEMBER(SystemConfigWrite, "system-config-write")
        .doc("Write the cluster-wide settings. Separate from `system-operate` because a change to "
             "cluster-wide behaviour reaches further than an operation on one resource."),
    MEMBER(StorageAdmin, "storage-admin")
        .doc("Administer storage clusters: register, drain, reweight and remove nodes; manage a "
             "cluster's IAM users, access keys and policies; set presigners. Reading is covered "
             "by `system-read`."));

// These texts match the identity service's names only for the two billing roles. The other three
// differ, for instance "viewer" here and "read_only" there, so one vocabulary must not be passed
// where the other is expected.
CORVEL_ENUM(TenantRole,
            doc("A role a tenant grants one of its members, in the customer-facing vocabulary. "
                "The identity service stores the grant under its own role name; the role's "
                "identity name is the one place where the two vocabularies are tied together."),
            MEMBER(Admin, "admin").doc("Everything, including members and billing."),
            MEMBER(Member, "member").doc("Create and manage the tenant's resources."),
            MEMBER(Viewer, "viewer").doc("Read everything, change nothing."),
            MEMBER(BillingViewer, "billing_viewer")
                .doc("Read billing. Carries no resource access by itself."),
            MEMBER(BillingManager, "billing_manager")
                .doc("Read and change billing. Carries no resource access by itself."));

CORVEL_ENUM(
    ApiKeyScope,
    MEMBER(Full, "full")
        .doc("Full access — equivalent to authenticating as the owning user. Default when no "
             "scope is specified."),
    MEMBER(ReadOnly, "read_only")
        .doc("List/get on every resource, plus audit chain reads. Cannot mutate state, mint or "
             "delete API keys, or change IdP config. Useful for monitoring agents and read "
             "replicas."),
    MEMBER(TenantWrite, "tenant_write")
        .doc("Everything [`ApiKeyScope::ReadOnly`] allows, plus the writes a tenant performs on "
             "its own resources: projects, VPCs, subnets, instances, disks, floating IPs, images, "
             "SSH keys and metadata."),
    MEMBER(AuditOnly, "audit_only")
        .doc("Audit chain reads only (`audit_list`, `audit_fetch`, `audit_verify`). Useful for "
             "compliance pipelines that should see \"who did what when\" but never the resources "
             "themselves."),
    MEMBER(Agent, "agent")
        .doc("Provisioning-agent scope: `agent_claim` and `agent_complete` only. A key with this "
             "scope cannot read tenant resources or audit events; it can only pull jobs from the "
             "queue and"),
    MEMBER(Booter, "booter"),
    MEMBER(KeshEnroll, "kesh_enroll")
        .doc("kesh-enrollment endpoint scope: announce kesh-discovered nodes, drain the "
             "operator-approved setup queue, take the consume-once setup bundle, and report setup "
             "complete/failed. Deliberately cannot approve a node for setup or open/close the"),
    MEMBER(Dnsedge, "dnsedge")
        .doc("corvel-dnsedge scope: the DC DNS zone list + record feed reads and nothing else. "
             "The Internet-facing daemon's credential yields a read-only, DNS-shaped view even if "
             "leaked (external-dns-tls-bootstrap.md §7 data path)."),
    MEMBER(Certs, "certs")
        .doc("In-zone corvel-certs scope: certificate-bundle reads (the §10 renewal poll) plus "
             "Health and nothing else. Minted during bootstrap-token redemption so a zone can "
             "keep converging on renewals after its one-shot token is burnt. Deliberately "
             "excluded from `ReadOnly` semantics: bundle reads carry private key material."));

CORVEL_RECORD(Federation, doc("How a federated user is known to its identity provider."),
              FIELD(issuer), FIELD(subject));

// The capabilities may be absent from a stored user, who then reads with an empty set. That is the
// state migrate_capabilities looks for.
CORVEL_RECORD(User, FIELD(id), FIELD(username), FIELD(password_hash).secret(), FIELD(tenant_id),
              FIELD(federated), FIELD(is_root), FIELD(fleet_admin), FIELD(capabilities).defaulted(),
              FIELD(created_at));

// Besides the password hash, the view omits the federated identity and the fleet_admin flag; what
// an operator may do shows through the capabilities instead.
CORVEL_RECORD(UserView,
              doc("The wire-safe view of a `User`, with the same identity and no credential "
                  "material."),
              FIELD(id), FIELD(username), FIELD(is_root), FIELD(created_at),
              FIELD(capabilities).defaulted(),
              FIELD(tenant_id).doc("The owning tenant when the user is tenant-scoped (federated "
                                   "users or operator-minted tenant accounts), none for "
                                   "cluster-wide users."));

// Only the hash is marked secret. The lookup id is an identifier and not a credential, yet the
// view below leaves it out as well.
CORVEL_RECORD(ApiKey, FIELD(id), FIELD(user_id), FIELD(description), FIELD(lookup_id),
              FIELD(secret_hash).secret(), FIELD(created_at), FIELD(bound_to_cn), FIELD(scope));

CORVEL_RECORD(ApiKeyView,
              doc("The wire-safe view of an `ApiKey`: its identifying metadata without the hash."),
              FIELD(id), FIELD(user_id), FIELD(description), FIELD(scope),
              FIELD(bound_to_cn).defaulted(), FIELD(created_at));

CORVEL_RECORD(IdpConfig, FIELD(issuer_url), FIELD(client_id), FIELD(client_secret).secret(),
              FIELD(audience));

CORVEL_RECORD(IdpConfigView,
              doc("Wire-safe view of an [`IdpConfig`] with the client secret redacted. Returned by "
                  "`GET /v1/silos/{silo_id}/idp`."),
              FIELD(issuer_url), FIELD(client_id), FIELD(audience));

CORVEL_RECORD(TenantUnlink, FIELD(tenant_id), FIELD(unlinked_at));

namespace {

// Must hold exactly one row for each TenantRole, with no name used twice, since both directions of
// the translation search it. A new role needs a row and a larger array size. Raising the size
// alone would compile and add a row of default values, pairing Admin with an empty name.
constexpr std::array<std::pair<TenantRole, std::string_view>, 5> IDENTITY_NAMES{{
    {TenantRole::Admin, "tenant_admin"},
    {TenantRole::Member, "tenant_member"},
    {TenantRole::Viewer, "read_only"},
    {TenantRole::BillingViewer, "billing_viewer"},
    {TenantRole::BillingManager, "billing_manager"},
}};

}  // namespace

Capabilities capabilities_for_role(bool is_root, bool fleet_admin) {
  // Root is tested first, so a user with both flags gets all four capabilities and not just the
  // fleet operator's two.
  if (is_root) {
    return {Capability::SystemRead, Capability::SystemOperate, Capability::SystemConfigWrite,
            Capability::StorageAdmin};
  }
  if (fleet_admin) return {Capability::SystemRead, Capability::SystemOperate};
  return {};
}

bool CapabilityEdit::apply(Capabilities& capabilities) const {
  // The set itself reports the change: insert gives false in its second member when the capability
  // was already held, and erase returns how many elements it removed, 0 or 1. No separate lookup
  // is needed.
  if (kind == Kind::Grant) return capabilities.insert(capability).second;
  return capabilities.erase(capability) != 0;
}

std::string_view identity_name(TenantRole role) {
  // The search result is dereferenced without a check for the end, which holds only as long as the
  // table has a row for every role.
  return std::ranges::find(IDENTITY_NAMES, role, &std::pair<TenantRole, std::string_view>::first)
      ->second;
}

std::optional<TenantRole> from_identity_name(std::string_view name) {
  const auto* found =
      std::ranges::find(IDENTITY_NAMES, name, &std::pair<TenantRole, std::string_view>::second);
  // Names arrive from outside the enum, so a miss is an ordinary outcome here. "tenant_admin"
  // gives Admin, while "admin", the customer-facing text, gives none.
  if (found == IDENTITY_NAMES.end()) return std::nullopt;
  return found->first;
}

bool Claimant::may_use(std::span<const Uuid> allowed) const {
  // The order matters: an operator has no id and passes before the id is dereferenced. An empty
  // list admits everyone, so taking the last entry out of a list lifts the restriction instead of
  // closing the resource. With two ids listed, a third party is refused.
  return !tenant_id || allowed.empty() || std::ranges::find(allowed, *tenant_id) != allowed.end();
}

std::string member_key_limit_refusal() {
  return fmt::format(
      "this account already holds {} API keys, the most a team member may hold; delete one "
      "before creating another",
      MEMBER_API_KEY_LIMIT);
}

// This and the three builders after it only word the refusal; detecting the duplicate is up to the
// caller.
Error username_taken(std::string_view username) {
  return conflict("user with username {} already exists", quote(username));
}

// The tenant is part of the key, so the clash reported is within one tenant and not between
// tenants that share an issuer and subject.
Error federated_identity_taken(const Uuid& tenant_id, const Federation& federation) {
  return conflict("federated user already exists for tenant {} issuer {} subject {}", tenant_id,
                  federation.issuer, federation.subject);
}

Error lookup_id_taken(std::string_view lookup_id) {
  return conflict("api key with lookup id {} already exists", quote(lookup_id));
}

Error idp_issuer_claimed(std::string_view issuer_url) {
  return conflict("issuer {} already claimed by another tenant", quote(issuer_url));
}

bool User::migrate_capabilities() {
  // Emptiness is the sole mark of a user still to be migrated. A set already narrowed to
  // system-read is left as it is, even for root, so calling this again does not widen it.
  if (!capabilities.empty()) return false;
  capabilities = capabilities_for_role(is_root, fleet_admin);
  // A user with neither flag gets an empty set again, which counts as no change, so the caller has
  // nothing to save.
  return !capabilities.empty();
}

bool settle_rejoin(User& user, const TenantUnlink* unlink) {
  // The first two tests guard the dereferences in the third. A user created for a different tenant
  // than the one it was removed from keeps its tenant.
  if (!unlink || !user.tenant_id || *user.tenant_id != unlink->tenant_id) return false;
  // Only the tenant is cleared. The federated field stays in the record, and the user now counts
  // as cluster-wide, which api_key_refusal takes into account.
  user.tenant_id.reset();
  return true;
}

std::optional<Error> api_key_refusal(const User* owner, bool removed_from_team, size_t keys_held) {
  // Membership means that the owner exists and is bound to a tenant now. A removed user who has
  // since joined another tenant is therefore a member and only faces the limit, while a null owner
  // is refused only if a removal is on record.
  const bool member = owner && owner->tenant_id;
  if (removed_from_team && !member) {
    return conflict("this account was removed from its team, so no API key can be created for it");
  }
  // keys_held counts the keys before the new one, so a member with 99 may create the hundredth and
  // one with 100 is refused. Accounts without a tenant have no limit here. The finished text is
  // passed as an argument, not as the format string, so it is not parsed for placeholders again.
  if (member && keys_held >= MEMBER_API_KEY_LIMIT)
    return conflict("{}", member_key_limit_refusal());
  return std::nullopt;
}

// Takes the user by value so that the strings and the set can be moved out of that copy; the
// password hash is discarded with it. The designated initializers have to follow the order of the
// view's declaration, which is not the order of the stored record.
UserView UserView::from(User user) {
  return {.id = user.id,
          .username = std::move(user.username),
          .is_root = user.is_root,
          .created_at = user.created_at,
          .capabilities = std::move(user.capabilities),
          .tenant_id = user.tenant_id};
}

// Fields are named one by one, so a field added to ApiKey stays out of the view until someone adds
// it here on purpose.
ApiKeyView ApiKeyView::from(ApiKey key) {
  return {.id = key.id,
          .user_id = key.user_id,
          .description = std::move(key.description),
          .scope = key.scope,
          .bound_to_cn = key.bound_to_cn,
          .created_at = key.created_at};
}

// The client secret stays behind in the by-value parameter and is destroyed with it.
IdpConfigView IdpConfigView::from(IdpConfig config) {
  return {.issuer_url = std::move(config.issuer_url),
          .client_id = std::move(config.client_id),
          .audience = std::move(config.audience)};
}

}  // namespace corvel::store
