/*
 * Signs an administrator in again, or forgets the sign-in. The login path settles on one endpoint,
 * has it checked, then gets tokens from a password or from a device flow approved in a browser,
 * and folds them into the stored config through Config::update. That config is the state both
 * commands share: login falls back on its endpoint, and logout deletes it. Tokens are obtained
 * before anything is saved, so a failed sign-in does not reach the update.
 */
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/signin/commands.hpp"
#include "corveladm/commands/signin/device_flow.hpp"
#include "corveladm/commands/signin/login_args.hpp"
#include "corveladm/session/duzazadov.hpp"
#include "corveladm/session/oidc.hpp"
#include "corveladm/session/password.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/session/shown_endpoint.hpp"
#include "duzazadov-client/realms.hpp"

namespace corveladm::commands {
namespace {

struct Login {
  LoginArgs login;
  bool sso = false;
  std::optional<std::string> issuer;

  void declare(Args& a) {
    a.add(login.endpoint, "--endpoint <ENDPOINT>");
    a.add(login.username, "--username <USERNAME>");
    a.add(login.password_stdin, "--password-stdin");
    a.add(sso, "--sso",
          "Sign in via single sign-on (duzazadov device flow): a browser on any machine approves "
          "this terminal")
        .conflicts_with(login.username, login.password_stdin);
    a.add(issuer, "--issuer <ISSUER>",
          "duzazadov issuer URL for --sso (e.g. https://id.example.com/realms/<system-realm>)")
        .needs(sso);
  }
};

Result<> login_password(const LoginArgs& args, const std::string& endpoint) {
  const auto signed_in = TRY(args.sign_in_at(endpoint));
  // The callback may be handed no previous config, as when --endpoint is given on a machine that
  // has none yet.
  TRY(Config::update([&](std::optional<Config> previous) {
        return reauthenticated_config(std::move(previous), endpoint, signed_in.tokens);
      }).context("save config"));

  println("Logged in as {} at {}.", signed_in.username, shown_endpoint(endpoint));
  return {};
}

// A realm without a login policy, or whose policy says anything but true, counts as false; an
// error is left for a failed connection or request.
Result<bool> second_factors_available_here(const std::string& endpoint) {
  const auto service =
      TRY(Duzazadov::connect({.endpoint = endpoint}, "asking whether duzazadov enrolls"));
  const auto realm = TRY(service.client.realm_view().realm(system_realm_id()).send());
  return realm.login_policy && realm.login_policy->mfa_available == true;
}

/// The sign-in stands even if the service will not say; what was known before is then kept.
Result<> remember_second_factors(const std::string& endpoint) {
  const auto available = second_factors_available_here(endpoint);
  if (!available || *available == second_factors_offered()) return {};

  return Config::update([&](std::optional<Config> config) -> Result<Config> {
    // The config can be gone by now, and the answer about second factors is not enough to make a
    // new one.
    if (!config) return no_session();
    config->mfa_available = *available;
    return *config;
  });
}

Result<> login_sso(const std::string& endpoint, const std::string& issuer, Clock& clock) {
  const auto tokens = TRY(login_device_flow(issuer, clock));
  TRY(Config::update([&](std::optional<Config> previous) {
        auto config = reauthenticated_config(std::move(previous), endpoint, tokens);
        config.duzazadov_issuer = issuer;
        return config;
      }).context("save config"));
  // Must follow the update above: it amends a stored config and refuses when there is none.
  TRY(remember_second_factors(endpoint).context("save config"));

  println("Signed in via SSO at {}.", shown_endpoint(endpoint));
  return {};
}

Result<> login(Context& ctx, const Login& args) {
  const auto config = TRY(Config::load().context("load config"));
  auto endpoint = args.login.given_endpoint(ctx);
  // The stored endpoint is the last resort, so one given for this run wins.
  if (!endpoint && config) endpoint = config->endpoint;
  if (!endpoint)
    return fail("no endpoint known: pass --endpoint or run `corveladm configure` first");
  TRY(check_endpoint(*endpoint));

  // The issuer is resolved on the SSO path alone, so a password sign-in does not need one.
  if (!args.sso) return login_password(args.login, *endpoint);
  return login_sso(*endpoint, TRY(oidc::resolve_issuer(args.issuer, config)), ctx.clock);
}

Result<> logout(Context&) {
  TRY(Config::delete_());
  println("Logged out (config removed).");
  return {};
}

}  // namespace

constinit const Command LOGIN =
    command<login>("login", "Re-authenticate against the stored endpoint")
        .details(
            "Re-authenticate against the stored endpoint, e.g. after the refresh token has "
            "expired.");

constinit const Command LOGOUT =
    command<logout>("logout", "Delete the on-disk config (forgets endpoint and tokens)");

}  // namespace corveladm::commands
