/*
 * Turns a survey into the ordered steps that a silo's sign-in still needs, or into a refusal that
 * tells the operator what to do. plan_sign_in first rules out what it will not change: trust in
 * another issuer, client ids that are taken or ambiguous, and a portal URL that is malformed or
 * does not match the registered client. The steps are listed after those checks, so SignInRun can
 * count on them having passed.
 */
#include "corveladm/identity/silo_identity/plan.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-http/url.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::commands::sso {

// SignInRun uses these texts as the names of its procedures, so a change here shows there too.
CORVEL_ENUM(SignInStep, MEMBER(CreateRealm, "create realm"), MEMBER(BindIssuer, "bind issuer"),
            MEMBER(RegisterCliClient, "register CLI client"),
            MEMBER(RegisterPortalClient, "register portal client"),
            MEMBER(CheckPortalSecret, "check portal secret"),
            MEMBER(RegisterRegistrarClient, "register registrar client"),
            MEMBER(CheckRegistrarSecret, "check registrar secret"));

namespace {

constexpr std::string_view CALLBACK_PATH = "/api/auth/sso/callback";

// Retired and issuer_taken_by need a realm in the survey, since their messages read it without a
// test. Trust that is unbound, or already in the realm's issuer, passes unless another silo has
// that issuer.
Result<> check_trust(const Survey& survey) {
  const auto& silo = survey.silo;
  const auto& realm = survey.realm;

  if (const auto* retired = survey.trust.get_if<Trust::Retired>())
    return fail(
        "corveld trusts {0} for silo {1}, an issuer the silo's realm has retired, so the tokens "
        "the realm mints now, under {2}, read as anonymous there. Rebinding fixes those and at "
        "once cuts off every token still under the old issuer, since corveld keeps no retired "
        "issuers for a silo; this command does not do it. When you choose to: corveladm silo "
        "duzazadov-issuer bind {3} --issuer-url {2}",
        retired->issuer_url, silo.name, realm->issuer_url, silo.id);

  const auto* other = survey.trust.get_if<Trust::Elsewhere>();
  // The case without a realm has to come first, because the next message reads the realm's issuer.
  if (other && !realm)
    return fail(
        "corveld trusts {} for silo {}, but duzazadov has no realm for the silo; this command does "
        "not replace the binding",
        other->issuer_url, silo.name);
  if (other)
    return fail(
        "corveld trusts {0} for silo {1}, which is not the issuer of the silo's realm, {2}; this "
        "command does not replace it. Trusting the realm instead cuts off every token under {0}. "
        "When you choose to: corveladm silo duzazadov-issuer bind {3} --issuer-url {2}",
        other->issuer_url, silo.name, realm->issuer_url, silo.id);

  if (survey.issuer_taken_by)
    return fail(
        "corveld trusts the realm's issuer, {}, for silo {}, not {}; one issuer cannot be trusted "
        "for two silos",
        realm->issuer_url, *survey.issuer_taken_by, silo.name);
  return {};
}

// Refuses the two states in which the client to use is unclear, and lets the others through, a
// missing client included. The hint about a flag is left out for a client that has none.
Result<> check_client(const ClientFinding& found) {
  const bool has_flag = !found.flag.empty();
  if (found.state == ClientFinding::State::Drift)
    return fail(
        "the {} client's id, `{}`, is taken by a client of kind {} in the realm{}", found.label,
        found.expected, found.client->kind,
        has_flag ? fmt::format("; name the {} client with {}", found.label, found.flag) : "");
  if (found.state == ClientFinding::State::Ambiguous)
    return fail("the realm has no {0} client `{1}`, but has {0} clients `{2}`{3}", found.label,
                found.expected, join(found.candidates, "`, `"),
                has_flag ? fmt::format(": name the one this silo uses with {}", found.flag) : "");
  return {};
}

Result<std::string> portal_callback(std::string_view given) {
  const auto callback = fmt::format("{}{}", trim_end(given, '/'), CALLBACK_PATH);
  const auto url = TRY(http::Url::parse(callback).context("--portal-url {} is not a URL", given));

  // A name may resolve to anything, so only an address counts as loopback.
  const bool loopback = url.is_loopback() && url.host() != "localhost";
  if (url.scheme() != "https" && !(url.scheme() == "http" && loopback))
    return fail("--portal-url {} must be https, or http to a loopback address", given);
  if (!url.userinfo().empty()) return fail("--portal-url {} must not carry credentials", given);
  if (url.query() || url.fragment())
    return fail("--portal-url {} must not carry a query or a fragment", given);

  // Redirect URIs are compared byte for byte.
  if (const auto normal = url.to_string(); normal != callback)
    return fail("--portal-url {} is not in its canonical form; write it as {}", given,
                strip_suffix(normal, CALLBACK_PATH).value_or(normal));
  return callback;
}

// Without a portal client the URL is required, as there is nothing else to register it with. With
// one, the URL is optional, but if given it must be among the client's redirect URIs, since this
// command does not add one to an existing client.
Result<> check_redirect(const Survey& survey, const std::optional<std::string>& callback) {
  if (!survey.portal.is_present()) {
    if (callback) return {};
    return fail("the silo has no portal client: name the portal's public URL with --portal-url");
  }

  if (!callback || std::ranges::count(survey.portal.client->redirect_uris, *callback)) return {};
  return fail(
      "portal client `{0}` does not send sign-ins back to {1}. If the portal moved: corveladm "
      "identity client update {0} --silo {2} --add-redirect-uri {1}",
      survey.portal.expected, *callback, survey.silo.id);
}

}  // namespace

Result<SignInPlan> plan_sign_in(const Survey& survey,
                                const std::optional<std::string>& portal_url) {
  TRY(check_trust(survey));
  // With several clients in trouble, the first in this order is the one reported.
  for (const auto* found : {&survey.portal, &survey.cli, &survey.registrar})
    TRY(check_client(*found));

  SignInPlan plan;
  if (portal_url) plan.redirect_uri = TRY(portal_callback(*portal_url));
  TRY(check_redirect(survey, plan.redirect_uri));

  using enum SignInStep;
  // The order must stay that of the enum: steps run in it, and touches_secrets() looks at the last
  // one alone. For the portal and the registrar, registering and checking exclude each other, and
  // a check needs a secret file left on disk. A silo with nothing yet gets five steps: realm,
  // issuer and three registrations. One with everything and no files left gets an empty plan.
  const std::pair<SignInStep, bool> needs[] = {
      {CreateRealm, !survey.realm},
      {BindIssuer, survey.trust.is<Trust::Unbound>()},
      {RegisterCliClient, !survey.cli.is_present()},
      {RegisterPortalClient, !survey.portal.is_present()},
      {CheckPortalSecret, survey.portal.is_present() && survey.files.portal},
      {RegisterRegistrarClient, !survey.registrar.is_present()},
      {CheckRegistrarSecret, survey.registrar.is_present() && survey.files.registrar},
  };
  for (const auto& [step, needed] : needs) {
    if (needed) plan.steps.push_back(step);
  }
  return plan;
}

}  // namespace corveladm::commands::sso
