#include "corveladm/session/refresh.hpp"

#include "corvel-admin-client/core.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/session/oidc.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm {
namespace {

using Duzazadov = TokenProvider::Duzazadov;

constexpr Duration FRESHNESS_MARGIN = 60s;
constexpr std::string_view RUN_LOGIN = "run `corveladm login` to re-authenticate";
constexpr std::string_view RUN_SSO = "run `corveladm login --sso` to re-authenticate";

bool is_fresh(const Tokens& tokens, const Clock& clock) {
  return tokens.access_expires_at > clock.now() + FRESHNESS_MARGIN;
}

Result<Tokens> refresh_corveld(const Tokens& old, const std::string& endpoint, const Clock& clock) {
  if (old.refresh_expires_at <= clock.now()) return no_session("the refresh token has expired");

  auto request = anonymous_client(endpoint).auth_refresh().body({old.refresh_token.expose()});
  auto tokens = client::without_secrets(request.send(), {old.refresh_token.expose()});
  return Tokens::from(TRY(std::move(tokens).context("refresh access token")))
      .context("refresh access token");
}

/// The session ends when it was going to: only signing in again extends it.
Result<Tokens> refresh_duzazadov(const Tokens& old, Duzazadov provider, const Clock& clock) {
  if (old.refresh_expires_at <= clock.now()) return fail("session has expired; {}", RUN_SSO);
  if (provider.client_id.empty()) provider.client_id = oidc::CLIENT_ID;

  auto grant = oidc::realm(provider.issuer).refresh_grant(old.refresh_token, provider.client_id);
  if (!grant) return fail("refresh duzazadov token: {}; {}", grant.error(), RUN_SSO);

  auto refresh_token = TRY(oidc::usable_refresh_token(grant->refresh_token)
                               .context("rotate duzazadov token; {}", RUN_SSO));
  return Tokens{.provider = std::move(provider),
                .access_token = grant->access_token,
                .refresh_token = std::move(refresh_token),
                .access_expires_at = TRY(oidc::access_expiry(*grant, clock.now())),
                .refresh_expires_at = old.refresh_expires_at}
      .checked()
      .context("rotate duzazadov token; {}", RUN_SSO);
}

}  // namespace

Result<Secret> ensure_fresh(const Config& config, const std::string& endpoint, const Clock& clock) {
  if (is_fresh(*config.tokens, clock)) return config.tokens->access_token;

  const bool sso = config.tokens->provider.is<Duzazadov>();
  const auto held = TRY(Config::lock().context("lock config for token refresh"));
  auto stored = TRY(Config::load().context("re-read config under lock"));
  if (!stored) return fail("config removed while refreshing; {}", sso ? RUN_SSO : RUN_LOGIN);
  if (!stored->tokens) return fail("logged out while refreshing; {}", sso ? RUN_SSO : RUN_LOGIN);

  // Tokens for another data center must not go to the endpoint that this command has chosen.
  const auto changed = fail("credentials changed while refreshing; re-run the command");
  if (stored->endpoint != config.endpoint) return changed;

  Tokens& tokens = *stored->tokens;
  if (is_fresh(tokens, clock)) return tokens.access_token;
  if (tokens.provider.is<Duzazadov>() != sso) return changed;

  tokens = TRY(sso ? refresh_duzazadov(tokens, *tokens.provider.get_if<Duzazadov>(), clock)
                   : refresh_corveld(tokens, endpoint, clock));
  TRY(stored->save(held).context("persist refreshed tokens"));
  return tokens.access_token;
}

}  // namespace corveladm
