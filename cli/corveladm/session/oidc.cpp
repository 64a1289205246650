#include "corveladm/session/oidc.hpp"

#include <algorithm>

#include "corvel-base/environment.hpp"
#include "corvel-base/text.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-tls/client.hpp"

namespace corveladm::oidc {
namespace {

/// A grant or a poll is answered at once; a realm that is silent this long is not answering.
constexpr Duration OWN_LIMIT = 30s;

}  // namespace

oauth::OAuthClient realm(std::string_view issuer) {
  http::FetchLimits limits = client::fetch_limits(OWN_LIMIT);
  limits.each_request_in_all = true;
  return oauth::OAuthClient::from_issuer_with_client(issuer, tls::build_bounded_client(limits));
}

Result<std::string> resolve_issuer(const std::optional<std::string>& flag,
                                   const std::optional<Config>& config) {
  if (flag) return *flag;
  if (auto issuer = env_var("CORVELADM_DUZAZADOV_ISSUER")) return *issuer;
  if (config && config->duzazadov_issuer) return *config->duzazadov_issuer;
  return fail(
      "no duzazadov issuer known: pass --issuer https://<duzazadov>/realms/<system-realm>, or set "
      "CORVELADM_DUZAZADOV_ISSUER");
}

Result<Secret> usable_refresh_token(const std::optional<Secret>& token) {
  if (token && !trim(token->expose()).empty()) return *token;
  return fail("duzazadov returned no usable refresh_token");
}

Result<Time> access_expiry(const oauth::TokenGrantResponse& grant, Time now) {
  if (grant.expires_in > whole_seconds(Duration::max()))
    return fail("duzazadov returned an expires_in of {} seconds, which is out of range",
                grant.expires_in);
  return now + seconds(std::max<int64_t>(grant.expires_in, 0));
}

}  // namespace corveladm::oidc
