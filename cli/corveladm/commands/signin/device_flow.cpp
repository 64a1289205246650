#include "corveladm/commands/signin/device_flow.hpp"

#include <algorithm>

#include "corvel-base/environment.hpp"
#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-http/url.hpp"
#include "corveladm/session/oidc.hpp"

namespace corveladm::commands {
namespace {

/// The word in a scope that stands for the authority of a fleet operator.
constexpr std::string_view OPERATOR_SCOPE = "admin";
constexpr Duration SESSION_LIFETIME = 24h;

/// The address is the server's, and an opener would just as well run a file or another handler.
bool open_in_browser(std::string_view address) {
  const auto url = http::Url::parse(address);
  return url && url->is_http() && spawn_detached({"xdg-open", url->to_string()});
}

void show_code(const oauth::DeviceAuthorizationResponse& grant) {
  const auto address = grant.verification_uri_complete.value_or(grant.verification_uri);
  print_raw("To sign in, open:\n\n");
  println("    {}", address);
  println();
  println("and confirm this code:  {}", grant.user_code);
  println();

  if (env_var("CORVELADM_NO_BROWSER")) return;
  if (open_in_browser(address)) {
    println("(opened your browser, waiting for approval…)");
  } else {
    println("(no local browser: open the URL from any machine)");
  }
}

Error describe_poll_failure(const Error& error) {
  if (const auto* ended = error.find<oauth::DevicePollError>()) {
    if (ended->kind == oauth::DevicePollError::Kind::Denied)
      return fail("the sign-in request was denied at the verification page");
    return fail("device authorization expired before it was approved; try again");
  }

  const auto* failure = error.find<oauth::OAuthError>();
  if (failure && failure->kind == oauth::OAuthError::Kind::OAuth)
    return fail("duzazadov rejected the device poll: {}", failure->body);
  return fail("poll duzazadov: {}", error);
}

void report_granted_scope(const std::string& scope) {
  if (scope.empty()) return println("Signed in. duzazadov reported no scope for this session.");

  println("Signed in with: {}", scope);
  if (std::ranges::count(split_whitespace(scope), OPERATOR_SCOPE) == 0)
    println("(no fleet-operator authority: operator commands will be refused)");
}

}  // namespace

Result<Tokens> login_device_flow(const std::string& issuer, Clock& clock) {
  const auto realm = oidc::realm(issuer);
  const auto scope = fmt::format("openid profile {}", OPERATOR_SCOPE);
  const auto code = realm.start_device_authorization(oidc::CLIENT_ID, scope);
  if (!code) return fail("start device authorization at {}: {}", issuer, code.error());
  show_code(*code);

  const auto grant = realm.wait_for_device_token(code->device_code, oidc::CLIENT_ID,
                                                 oauth::DevicePollPolicy::from_grant(*code), clock);
  if (!grant) return describe_poll_failure(grant.error());
  report_granted_scope(grant->scope.value_or(""));

  const Time now = clock.now();
  return Tokens{
      .provider = TokenProvider::Duzazadov{realm.endpoints().issuer, std::string(oidc::CLIENT_ID)},
      .access_token = grant->access_token,
      .refresh_token = TRY(oidc::usable_refresh_token(grant->refresh_token)),
      .access_expires_at = TRY(oidc::access_expiry(*grant, now)),
      .refresh_expires_at = now + SESSION_LIFETIME}
      .checked();
}

}  // namespace corveladm::commands
