// SSH public keys that customers register so that instance launches can inject them into
// `authorized_keys`. A key belongs to one user or to one tenant, never wider: a key is a
// credential to a running machine, and the customer must be able to audit who holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/error.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/one_of.hpp"

namespace corvel::store {

struct SshKeyScope {
  struct Tenant {
    Uuid tenant_id;
    CORVEL_DESCRIBED;
  };
  struct User {
    Uuid user_id;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(SshKeyScope, Tenant, User);
};

struct SshKey {
  Uuid id;  ///< always `derive_ssh_key_id(scope, public_key)`
  SshKeyScope scope;
  std::string name;
  std::string description;
  std::string public_key;  ///< verbatim as registered, handed to cloud-init unchanged
  std::string
      fingerprint;  ///< "SHA256:...", computed by the control plane, never taken from a client
  Time created_at;
  CORVEL_DESCRIBED;
};

struct NewSshKey {
  std::string name;
  std::optional<std::string> description;
  std::string public_key;
  CORVEL_DESCRIBED;
};

/// The refusals of a registration: a name or a fingerprint that the key's owner already holds,
/// and an id already stored.
Error ssh_key_name_taken(const SshKey& key);
Error ssh_key_fingerprint_taken(const SshKey& key);
Error ssh_key_id_taken(const Uuid& id);

/// The name-based (version 5) uuid of the owner's kind, the owner's id and the exact key text, so
/// that one owner registering one key twice collides, and name and description play no part.
Uuid derive_ssh_key_id(const SshKeyScope& scope, std::string_view public_key);

}  // namespace corvel::store
