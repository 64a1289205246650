/*
 * Turns each operation on realms, users and clients into a request to the identity service. The
 * operations hand a request-building lambda to `send`, which runs it against the current client
 * and converts a failure to an `ApiError`. `renewing_once` passes that failure to `renewed`, and
 * if a new token has replaced the connection, the same lambda runs a second time. `find_client`
 * sits on top and resolves what an operator typed against the realm's client list.
 */
#include "corveladm/identity/directory.hpp"

#include <algorithm>

#include "corvel-cli-core/print.hpp"
#include "corveladm/identity/renewing.hpp"
#include "duzazadov-client/clients.hpp"
#include "duzazadov-client/realms.hpp"
#include "duzazadov-client/users.hpp"

namespace corveladm::commands::sso {

using Api = const identity::Client&;

/// `build` makes the request anew for each attempt, since a renewal replaces the client.
template <class Build>
auto Directory::send(Build build, const Secret& secret) {
  // The conversion happens inside the attempt, so the first answer and a repeated one both get it,
  // and `renewed` judges the converted error. Because its return type is deduced, `send` must stay
  // defined above its callers.
  const auto attempt = [&] {
    auto answer = build(duzazadov_.client).send();
    if (!answer) answer.error() = ApiError::from(answer.error(), secret);
    return answer;
  };
  return renewing_once(attempt, [&](const Error& failure) { return renewed(failure); });
}

Result<bool> Directory::renewed(const Error& failure) {
  // Without `renew_with_`, which only `renewing` sets, a 401 goes back to the caller like any
  // other failure.
  if (!renew_with_ || !refused_with(failure, 401)) return false;

  auto fresh = Duzazadov::connect(*renew_with_, "renewing the operator token");
  // A failed renewal is only printed; returning false makes `send` hand back the original 401
  // instead of this error.
  if (!fresh) {
    eprintln("   (the operator token could not be renewed: {})", fresh.error().joined());
    return false;
  }
  // An unchanged token gives no reason to ask again, so the first answer stands.
  if (fresh->token == duzazadov_.token) return false;

  duzazadov_ = std::move(*fresh);
  eprintln("operator token renewed");
  return true;
}

Result<Directory> Directory::connect(const ConnectionOptions& options, std::string_view purpose) {
  return Directory(TRY(Duzazadov::connect(options, purpose)));
}

// The options are set on the copy alone, so a renewal there leaves this object's own connection in
// place.
Directory Directory::renewing(const ConnectionOptions& options) const {
  Directory copy = *this;
  copy.renew_with_ = options;
  return copy;
}

Result<RealmView> Directory::read_realm(Uuid realm) {
  return send([&](Api api) { return api.realm_view().realm(realm); });
}

Result<RealmView> Directory::set_required(Uuid realm, bool mfa_required) {
  return send(
      [&](Api api) { return api.realm_mfa_required_set().realm(realm).body({mfa_required}); });
}

Result<RealmView> Directory::silo_realm(Uuid silo) {
  return send([&](Api api) { return api.silo_realm_view().silo_id(silo); });
}

Result<RealmView> Directory::create_silo_realm(Uuid silo) {
  return send([&](Api api) { return api.silo_realm_create().silo_id(silo); });
}

Result<UserView> Directory::read_user(Uuid realm, Uuid user) {
  return send([&](Api api) { return api.user_view().realm(realm).user_id(user); });
}

Result<> Directory::remove_factor(Uuid realm, Uuid user, Uuid factor) {
  return send(
      [&](Api api) { return api.user_mfa_reset().realm(realm).user_id(user).factor_id(factor); });
}

Result<UserView> Directory::unlock_factor(Uuid realm, Uuid user, Uuid factor) {
  return send(
      [&](Api api) { return api.user_mfa_unlock().realm(realm).user_id(user).factor_id(factor); });
}

// The context is added after `send` returns, so `renewed` judges the failure before it is wrapped.
Result<std::vector<ClientView>> Directory::clients(Uuid realm) {
  return send([&](Api api) { return api.client_list().realm(realm); })
      .context("list the clients of realm {}", realm);
}

Result<ClientView> Directory::get(Uuid realm, Uuid id) {
  return send([&](Api api) { return api.client_view().realm(realm).id(id); });
}

Result<ClientView> Directory::create(Uuid realm, const NewClient& client) {
  identity::CreateClientRequest body{.client_id = client.client_id, .kind = client.kind};
  // The secret goes into the body and also to `send`, which needs it when converting an error.
  if (client.secret) body.client_secret = client.secret->expose();
  return send([&](Api api) { return api.client_create().realm(realm).body(body); },
              client.secret.value_or(Secret()));
}

Result<ClientView> Directory::update(Uuid realm, Uuid id,
                                     const identity::PatchClientRequest& patch) {
  return send([&](Api api) { return api.client_update().realm(realm).id(id).body(patch); });
}

Result<> Directory::delete_(Uuid realm, Uuid id) {
  return send([&](Api api) { return api.client_delete().realm(realm).id(id); });
}

Result<ClientView> Directory::rotate(Uuid realm, Uuid id, const Rotation& rotation) {
  // Built once, outside the lambda, so that a repeat after a renewal carries the same secret and
  // generation as the first attempt.
  const identity::RotateClientSecretRequest body{.client_secret = rotation.secret.expose(),
                                                 .expected_generation = rotation.from_generation,
                                                 .overlap_secs = rotation.overlap_secs,
                                                 .replace_pending = rotation.replace_pending};
  return send([&](Api api) { return api.client_secret_rotate().realm(realm).id(id).body(body); },
              rotation.secret);
}

Result<identity::SecretMatchView> Directory::verify(Uuid realm, Uuid id, const Secret& secret) {
  const auto request = [&](Api api) {
    return api.client_secret_verify().realm(realm).id(id).body({secret.expose()});
  };
  return TRY(send(request, secret)).matches;
}

Result<ClientView> find_client(Directory& directory, std::string_view reference, Uuid realm) {
  const auto clients = TRY(directory.clients(realm));

  auto found = clients.end();
  // A reference that parses as a UUID but matches no row id falls through to the client ids, so a
  // client whose client id merely looks like a UUID is still found. If both match, the row id
  // wins.
  if (auto id = Uuid::parse(reference)) found = std::ranges::find(clients, *id, &ClientView::id);
  if (found == clients.end()) found = std::ranges::find(clients, reference, &ClientView::client_id);
  if (found == clients.end()) return fail("realm {} has no client \"{}\"", realm, reference);
  return *found;
}

}  // namespace corveladm::commands::sso
