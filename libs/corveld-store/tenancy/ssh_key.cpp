/*
 * Describes SSH key records for the record layer, derives a key's id from its owner and text, and
 * words the refusals for a name, fingerprint or id already held. The id is a pure function of
 * scope and public key, so registering the same key again for the same owner leads to the same id
 * without a lookup. The scope variant drives both the id and the wording of the name and
 * fingerprint refusals, so a new kind of owner needs a branch in each `match`.
 */
#include "corveld-store/tenancy/ssh_key.hpp"

#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

CORVEL_RECORD(SshKeyScope::Tenant, FIELD(tenant_id));
CORVEL_RECORD(SshKeyScope::User, FIELD(user_id));
CORVEL_UNION(
    SshKeyScope,
    doc("Who an `SshKey` belongs to. Two scopes only, a key is one person's or it is the "
        "account's, because an SSH key is an access credential to a running machine and a key "
        "shared across a boundary the customer does not administer is one the customer cannot "
        "audit. The variant carries everything the visibility check needs: there is no copied "
        "silo id on `SshKey`, and for a tenant's key the tenant's silo is looked up when needed."),
    internal("kind"),
    ALTERNATIVE(Tenant, "tenant")
        .doc("The key belongs to every member of the tenant: the account's shared key."),
    ALTERNATIVE(User, "user").doc("One person's key."));

CORVEL_RECORD(
    SshKey,
    doc("A user-supplied SSH public key registered in one of the scopes of `SshKeyScope`, so that "
        "instance launches can pick keys to inject into `authorized_keys`. The user scope carries "
        "nearly all keys; the tenant scope serves shared keys. The server validates the OpenSSH "
        "format and computes the SHA-256 fingerprint at create time, and stores the raw "
        "`public_key` verbatim so that it can be handed to cloud-init without reformatting."),
    FIELD(id), FIELD(scope).doc("The key's visibility scope; the variant carries the owner's id."),
    FIELD(name), FIELD(description),
    FIELD(public_key)
        .doc("OpenSSH public key, `<algo> <base64> [comment]`. Validated by the server at create "
             "time and refused with 400 when it does not parse as one."),
    FIELD(fingerprint)
        .doc("SHA-256 fingerprint (`SHA256:` followed by the digest), computed by the server at "
             "create time and stored beside the key for cheap display and lookup. Never accepted "
             "on the wire."),
    FIELD(created_at));

CORVEL_RECORD(NewSshKey,
              doc("The request body that registers a new SSH key. The owning scope is inferred "
                  "from the path of the request, not from the body; the server assigns `id`, "
                  "`fingerprint` and `created_at`."),
              FIELD(name), FIELD(description).defaulted(), FIELD(public_key));

namespace {

// The namespace of every key id; changing it would give every registered key a new id.
const Uuid SSH_KEY_NAMESPACE = *Uuid::parse_hyphenated("6a4f9e12-7d3b-4e55-9021-4d821f6ca109");

}  // namespace

namespace {

/// "for user {}" or "in tenant {}".
std::string owner_phrase(const SshKeyScope& scope) {
  // Names the owner in a refusal, because names and fingerprints are unique per owner and not
  // across all keys.
  return scope.match(
      [](const SshKeyScope::Tenant& t) { return fmt::format("in tenant {}", t.tenant_id); },
      [](const SshKeyScope::User& u) { return fmt::format("for user {}", u.user_id); });
}

}  // namespace

Error ssh_key_name_taken(const SshKey& key) {
  // The name is free text from the customer and goes through `quote`; the fingerprint below is
  // computed by the control plane and is printed as it is.
  return conflict("ssh key with name {} already exists {}", quote(key.name),
                  owner_phrase(key.scope));
}

Error ssh_key_fingerprint_taken(const SshKey& key) {
  return conflict("ssh key with fingerprint {} already exists {}", key.fingerprint,
                  owner_phrase(key.scope));
}

Error ssh_key_id_taken(const Uuid& id) {
  return conflict("ssh key with id {} already exists", id);
}

// The byte layout built here is part of every stored id. Changing the words, the separators or the
// order would give an already registered key a different id, and a repeat registration would no
// longer collide with it.
Uuid derive_ssh_key_id(const SshKeyScope& scope, std::string_view public_key) {
  auto [word, owner] = scope.match(
      [](const SshKeyScope::Tenant& t) {
        // The word keeps a tenant and a user apart even if their uuids were equal.
        return std::pair{std::string_view("tenant"), t.tenant_id};
      },
      [](const SshKeyScope::User& u) { return std::pair{std::string_view("user"), u.user_id}; });
  std::string name;
  // The 18 is two colons plus the 16 raw bytes of the uuid. For a tenant and a key text of 80
  // characters this reserves 6 + 18 + 80 = 104 bytes.
  name.reserve(word.size() + 18 + public_key.size());
  name.append(word).append(":");
  // The uuid goes in as raw bytes, not as hyphenated text. Its length is fixed, so a byte that
  // happens to equal a colon cannot blur where the key text begins.
  name.append(reinterpret_cast<const char*>(owner.bytes.data()), owner.bytes.size()).append(":");
  // The whole text counts, trailing comment included, so the same key material with another
  // comment gets another id.
  name.append(public_key);
  return crypto::uuid_v5(SSH_KEY_NAMESPACE, name);
}

}  // namespace corvel::store
