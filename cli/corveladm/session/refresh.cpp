#include "corveladm/session/refresh.hpp"

#include "corvel-admin-client/core.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/error.hpp"
#include "corvel-http/error.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/session/oidc.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm {
namespace {

using Duzazadov = TokenProvider::Duzazadov;

constexpr Duration FRESHNESS_MARGIN = 60s;
/// How long a refresh token that went unanswered rests before it is sent once more. A server that
/// got it has answered by then, or never will.
constexpr Duration RESEND_PAUSE = 30s;
/// Room for the saved file beyond what it holds now: two tokens of the largest size, and more.
constexpr size_t ROOM_FOR_TOKENS = 40 << 10;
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

/// Whether a refresh failed without an answer, so that the server may have spent the token.
bool went_unanswered(const Error& error) {
  const auto* failure = error.find<http::TransportError>();
  return failure && failure->kind != http::TransportError::Kind::Status;
}

/// Refuses to send again at once a refresh token that went unanswered: a server that rotates them
/// may end the whole session on a reuse. After a pause it is sent once more; then never.
Result<> may_send(Tokens& tokens, bool sso, const Clock& clock) {
  if (!tokens.refresh_sent_at) return {};

  const auto silent = clock.now() - *tokens.refresh_sent_at;
  if (tokens.refresh_resent) {
    return no_session(
        "the refresh token of this session was sent twice without an answer, and may be spent");
  }
  if (silent < RESEND_PAUSE) {
    return fail(
        "the last refresh of this session went unanswered {}s ago, so its refresh token "
        "may be spent; retry in {}s, or {}",
        whole_seconds(silent), whole_seconds(RESEND_PAUSE - silent) + 1, sso ? RUN_SSO : RUN_LOGIN);
  }
  tokens.refresh_resent = true;
  return {};
}

}  // namespace

Result<Secret> ensure_fresh(const Config& config, const std::string& endpoint, const Clock& clock) {
  if (is_fresh(*config.tokens, clock)) return config.tokens->access_token;

  const bool sso = config.tokens->provider.is<Duzazadov>();
  const auto held = TRY(Config::lock().context("lock config for token refresh"));
  const auto text = TRY(Config::load_text().context("re-read config under lock"));
  auto stored = text ? TRY(record::from_json<Config>(*text).context("re-read config under lock"))
                     : std::optional<Config>();
  if (!stored) return fail("config removed while refreshing; {}", sso ? RUN_SSO : RUN_LOGIN);
  if (!stored->tokens) return fail("logged out while refreshing; {}", sso ? RUN_SSO : RUN_LOGIN);

  // Tokens for another data center must not go to the endpoint that this command has chosen.
  const auto changed = fail("credentials changed while refreshing; re-run the command");
  if (stored->endpoint != config.endpoint) return changed;

  Tokens& tokens = *stored->tokens;
  if (is_fresh(tokens, clock)) return tokens.access_token;
  if (tokens.provider.is<Duzazadov>() != sso) return changed;

  TRY(may_send(tokens, sso, clock));

  // A refresh token is spent by the trade, so the trade waits until its outcome can be kept: the
  // send is recorded first, and room is set aside for the answer.
  const auto not_sent = "save config.json; the refresh token was not sent";
  tokens.refresh_sent_at = clock.now();
  TRY(stored->save(held).context(not_sent));
  const size_t reserve = record::to_json_pretty(*stored).size() + ROOM_FOR_TOKENS;
  auto pending = Config::prepare_save(held, reserve);
  if (!pending) {
    if (auto back = Config::prepare_save(held, 0)) (void)std::move(*back).commit(*text);
    return pending.error().context(not_sent);
  }

  auto refreshed = sso ? refresh_duzazadov(tokens, *tokens.provider.get_if<Duzazadov>(), clock)
                       : refresh_corveld(tokens, endpoint, clock);
  if (!refreshed) {
    // An answer, even a refusal, settles what became of the token: the file goes back as it was.
    if (!went_unanswered(refreshed.error())) (void)std::move(*pending).commit(*text);
    return refreshed.error();
  }

  tokens = std::move(*refreshed);
  if (auto saved = std::move(*pending).commit(*stored); !saved) {
    eprintln(
        "warning: the refreshed session could not be kept ({}); this command goes on, but "
        "the next one needs `corveladm {}`",
        saved.error(), sso ? "login --sso" : "login");
  }
  return tokens.access_token;
}

}  // namespace corveladm
