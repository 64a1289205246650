// The identity service as the commands use it. Every call makes one request, and fails with an
// `ApiError` that quotes no secret. Clients are named by their row id, never by their client id.
#pragma once

#include "corveladm/identity/api_error.hpp"
#include "corveladm/session/duzazadov.hpp"
#include "duzazadov-client/types/clients.hpp"
#include "duzazadov-client/types/realms.hpp"
#include "duzazadov-client/types/users.hpp"

namespace corveladm::commands::sso {

using identity::ClientKindInput;
using identity::ClientKindView;
using identity::ClientView;
using identity::RealmView;
using identity::UserView;

/// A client to register.
struct NewClient {
  std::optional<std::string> client_id;
  ClientKindInput kind;
  std::optional<Secret> secret;
};

/// One rotation. Sent again unchanged, it is recognised as a repeat.
struct Rotation {
  Secret secret;
  uint64_t from_generation = 0;
  std::optional<uint32_t> overlap_secs;
  bool replace_pending = false;
};

class Directory {
 public:
  static Result<Directory> connect(const ConnectionOptions& options, std::string_view purpose);

  /// The same directory, which after a 401 renews the operator's token and asks once more.
  Directory renewing(const ConnectionOptions& options) const;

  Result<RealmView> read_realm(Uuid realm);
  Result<RealmView> set_required(Uuid realm, bool mfa_required);
  Result<RealmView> silo_realm(Uuid silo);
  Result<RealmView> create_silo_realm(Uuid silo);

  Result<UserView> read_user(Uuid realm, Uuid user);
  Result<> remove_factor(Uuid realm, Uuid user, Uuid factor);
  Result<UserView> unlock_factor(Uuid realm, Uuid user, Uuid factor);

  /// Unlike the others, says in its failure what was being done.
  Result<std::vector<ClientView>> clients(Uuid realm);
  Result<ClientView> get(Uuid realm, Uuid id);
  Result<ClientView> create(Uuid realm, const NewClient& client);
  Result<ClientView> update(Uuid realm, Uuid id, const identity::PatchClientRequest& patch);
  Result<> delete_(Uuid realm, Uuid id);
  Result<ClientView> rotate(Uuid realm, Uuid id, const Rotation& rotation);
  Result<identity::SecretMatchView> verify(Uuid realm, Uuid id, const Secret& secret);

 private:
  explicit Directory(Duzazadov duzazadov) : duzazadov_(std::move(duzazadov)) {}

  template <class Build>
  auto send(Build build, const Secret& secret = {});
  Result<bool> renewed(const Error& failure);

  Duzazadov duzazadov_;
  std::optional<ConnectionOptions> renew_with_;
};

/// By row id if `reference` is the id of one, and otherwise by client id.
Result<ClientView> find_client(Directory& directory, std::string_view reference, Uuid realm);

}  // namespace corveladm::commands::sso
