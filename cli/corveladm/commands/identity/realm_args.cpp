/*
 * Turns `--silo` or `--realm` into a realm id and an open directory connection. A silo is looked
 * up among the issuers that corveld trusts, the realm id is cut from the end of that issuer's URL,
 * and the realm read from the directory must name the same silo before its id is used. A realm
 * given by id is taken as it stands, without corveld being asked.
 */
#include "corveladm/commands/identity/realm_args.hpp"

#include <algorithm>

#include "corvel-admin-client/tenancy.hpp"
#include "corvel-base/text.hpp"

namespace corveladm::commands::sso {
namespace {

Result<std::string> trusted_issuer(Context& ctx, Uuid silo) {
  auto client = TRY(
      ctx.client().context("reach corveld for the silo's realm; --realm names it without corveld"));
  const auto bindings = TRY(client.silo_duzazadov_issuer_list().send().context(
      "ask corveld which realm it trusts for the silo; --realm names it without corveld"));

  const auto binding = std::ranges::find(bindings, silo, &admin::SiloIssuerBinding::silo_id);
  if (binding == bindings.end())
    return fail("corveld trusts no SSO realm for silo {}; name the realm with --realm", silo);
  return binding->issuer_url;
}

// The text after the last `/realms/` has to be a UUID. A base followed by `/realms/ID/` loses its
// trailing slash and gives `ID`; an issuer without that part, or with a plain name there, gives
// nothing.
std::optional<Uuid> realm_of_issuer(std::string_view issuer) {
  const auto halves = rsplit_once(trim_end(issuer, '/'), "/realms/");
  return halves ? Uuid::parse(halves->second).ok() : std::nullopt;
}

Result<Uuid> silo_realm(Context& ctx, Directory& directory, Uuid silo) {
  const auto issuer = TRY(trusted_issuer(ctx, silo));
  const auto id = realm_of_issuer(issuer);
  if (!id)
    return fail(
        "the issuer corveld trusts for silo {}, {}, does not end in a realm id; name the realm "
        "with --realm",
        silo, issuer);

  const auto realm = TRY(directory.read_realm(*id).context(
      "read realm {}, which corveld trusts for silo {}", *id, silo));
  // Corveld and the directory must agree. Without this check, a stale or wrong binding would point
  // the command at another silo's realm, or at the System realm.
  const auto* scope = realm.scope.get_if<identity::RealmScopeView::Silo>();
  if (!scope || scope->silo_id != silo)
    return fail(
        "realm {}, which corveld trusts for silo {}, is not that silo's SSO realm in duzazadov; "
        "name the realm with --realm",
        *id, silo);
  return *id;
}

}  // namespace

void RealmArgs::declare(Args& a) {
  a.add(silo, "--silo <UUID>", "A silo, by id: its SSO realm is meant").conflicts_with(realm);
  a.add(realm, "--realm <UUID>", "A realm, by id");
}

void SiloRealmArgs::declare(Args& a) {
  a.add(silo, "--silo <UUID>", "The silo whose SSO realm holds the client");
  a.add(realm, "--realm <UUID>", "The silo realm, by id");
  // Replaces the base's `conflicts_with` and also demands one of the two, so `open` does not fall
  // back to the System realm for these commands.
  a.exactly_one_of(silo, realm);
}

Result<Realm> RealmArgs::open(Context& ctx, std::string_view purpose) const {
  auto directory = TRY(Directory::connect(ctx.connection, purpose));
  const Uuid id = silo ? TRY(silo_realm(ctx, directory, *silo)) : realm.value_or(system_realm_id());
  return Realm{std::move(directory), id};
}

}  // namespace corveladm::commands::sso
