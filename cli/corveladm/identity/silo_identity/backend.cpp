/*
 * Carries the sign-in calls to corveld and duzazadov. Both connections are made up front, so
 * connect gives a Backend only when both succeed. Realm and client creation go through
 * with_resends on the context's clock, while the calls to corveld go through the renewing
 * connection's call.
 */
#include "corveladm/identity/silo_identity/backend.hpp"

#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/resolve/tenancy.hpp"

namespace corveladm::commands::sso {

Result<Backend> Backend::connect(Context& ctx, std::string_view purpose) {
  auto corveld = TRY(RenewingCorveld::connect(ctx.connection).context("reach corveld"));
  const auto directory = TRY(Directory::connect(ctx.connection, purpose));
  return Backend(std::move(corveld), directory.renewing(ctx.connection), ctx.clock);
}

Result<admin::Silo> Backend::resolve_silo(const Ref& silo) {
  return resolve::silo(corveld_.client(), silo);
}

// A 404 has three readings. With the code SiloRealmNotFound the silo has no realm, and the result
// is empty. Without a code it did not come from the realm lookup, so taking it as "no realm" would
// plan a needless creation. With another code it falls through to the general error.
Result<std::optional<RealmView>> Backend::silo_realm(Uuid silo) {
  auto realm = directory_.silo_realm(silo);
  if (realm) return std::move(*realm);

  if (const auto* answer = refusal(realm.error()); answer && answer->status == 404) {
    if (answer->code == AdminErrorCode::SiloRealmNotFound) return std::nullopt;
    if (!answer->code)
      return fail(
          "duzazadov answered 404 for the silo's realm without saying the silo has none ({}): an "
          "duzazadov older than this corveladm has no such route, or something in front of it does "
          "not pass the request on",
          answer->message);
  }
  return realm.error().context("read the silo's realm from duzazadov");
}

Result<RealmView> Backend::create_silo_realm(Uuid silo) {
  auto sent = with_resends(clock_, {"create the silo's realm"},
                           [&] { return directory_.create_silo_realm(silo); });
  // Just the answer is passed on, so a caller cannot tell whether a failed creation may have
  // landed.
  return std::move(sent.answer).context("create the silo's realm in duzazadov");
}

// The whole Sent is returned, because SignInRun reads may_have_landed to tell the operator what
// became of a failed registration.
Sent<Result<ClientView>> Backend::create_client(Uuid realm, const NewClient& client) {
  return with_resends(clock_, {"register the client"},
                      [&] { return directory_.create(realm, client); });
}

Result<Bindings> Backend::bindings() {
  return corveld_.call([](const Client& client) {
    return client.silo_duzazadov_issuer_list().send().context(
        "ask corveld which issuer it trusts for each silo");
  });
}

Result<> Backend::bind(Uuid silo, const std::string& issuer_url) {
  const auto request = [&](const Client& client) {
    return client.silo_duzazadov_issuer_update()
        .silo(silo)
        .body({issuer_url})
        .send()
        .context("make corveld trust the realm's issuer for the silo");
  };
  TRY(corveld_.call(request));
  return {};
}

}  // namespace corveladm::commands::sso
