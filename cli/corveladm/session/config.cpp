#include "corveladm/session/config.hpp"

#include <algorithm>

#include "corvel-admin-client/core.hpp"
#include "corvel-cli-core/app.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corvel-settings/settings.hpp"

namespace corveladm {
namespace {

constexpr App APP{.name = PROGRAM, .env_prefix = "CORVELADM"};
constexpr Duration LOCK_TIMEOUT = 45s;
/// A few tokens and names; a file far larger is not one that this program wrote.
constexpr size_t LARGEST_CONFIG = 4 << 20;
/// A signed token of many claims takes a few kilobytes.
constexpr size_t LONGEST_TOKEN = 16 << 10;

}  // namespace

CORVEL_RECORD(Tokens, FIELD(provider).defaulted(), FIELD(access_token), FIELD(refresh_token),
              FIELD(access_expires_at), FIELD(refresh_expires_at),
              FIELD(refresh_sent_at).omit_empty(), FIELD(refresh_resent).omit_empty());
CORVEL_RECORD(ScopeDefaults, omit_absent, FIELD(silo), FIELD(tenant), FIELD(project));
CORVEL_RECORD(LumvexSources, FIELD(sources).defaulted());
CORVEL_RECORD(Config, FIELD(endpoint), FIELD(tokens), FIELD(duzazadov_issuer).omit_empty(),
              FIELD(lumvex_sources).defaulted(), FIELD(scope).omit_default(),
              FIELD(mfa_available).omit_empty());

Result<Tokens> Tokens::from(const admin::TokenResponse& reply) {
  return Tokens{.access_token = Secret(reply.access_token),
                .refresh_token = Secret(reply.refresh_token),
                .access_expires_at = reply.access_expires_at,
                .refresh_expires_at = reply.refresh_expires_at}
      .checked();
}

Result<Tokens> Tokens::checked() && {
  const auto fit = [](std::string_view name, const Secret& token) -> Result<> {
    const auto& text = token.expose();
    if (text.empty()) return fail("the server sent {} that is empty", name);
    if (text.size() > LONGEST_TOKEN)
      return fail("the server sent {} of {} bytes, more than {}", name, text.size(), LONGEST_TOKEN);
    const auto sendable = [](char c) { return c > ' ' && c < 0x7f && c != '"' && c != '\\'; };
    if (!std::ranges::all_of(text, sendable))
      return fail(
          "the server sent {} that holds white space, a control character, a quote or "
          "a byte outside ASCII",
          name);
    return {};
  };
  TRY(fit("an access token", access_token).context("refuse the tokens; nothing was stored"));
  TRY(fit("a refresh token", refresh_token).context("refuse the tokens; nothing was stored"));
  return std::move(*this);
}

Result<ScopeDefaults> ScopeDefaults::stored() {
  const auto config = TRY(Config::load().context("load config"));
  return config ? config->scope : ScopeDefaults{};
}

std::vector<std::string> LumvexSources::default_sources() {
  return {std::string(settings::DEFAULT_IMAGE_SOURCE)};
}

Result<Path> Config::path() {
  return TRY(APP.config_dir()) / "config.json";
}

Result<std::optional<Config>> Config::load() {
  const auto file = TRY(path());
  if (!path_exists(file)) return std::nullopt;

  const auto text = TRY(load_text());
  if (!text) return std::nullopt;
  return TRY(record::from_json<Config>(*text).context("parse {}", file));
}

Result<std::optional<std::string>> Config::load_text() {
  const auto file = TRY(path());
  return read_file_if_exists(file, LARGEST_CONFIG).context("read {}", file);
}

Result<> Config::update(const std::function<Result<Config>(std::optional<Config>)>& change) {
  const auto held = TRY(lock());
  return TRY(change(TRY(load().context("load config")))).save(held);
}

Result<> Config::delete_() {
  const auto file = TRY(path());
  if (!path_exists(file)) return {};

  const auto held = TRY(lock());
  return remove_file(file).context("delete {}", file);
}

Result<ConfigLock> Config::lock() {
  const auto file = TRY(path());
  const Path directory = file.has_parent_path() ? file.parent_path() : ".";
  TRY(make_directories(directory).context("create config dir {}", directory));

  auto patience = LOCK_TIMEOUT;
  if (const auto timeout = client::request_timeout(); timeout && *timeout > 0s)
    patience = std::min(patience, *timeout);
  return ConfigLock::acquire_in(directory, patience);
}

Result<> Config::save(const ConfigLock& held) const {
  return TRY(prepare_save(held, 0)).commit(*this);
}

Result<PendingSave> Config::prepare_save(const ConfigLock&, size_t reserve) {
  const auto link = TRY(path());
  const auto file = TRY(through_links(link).context("follow the link {}", link));
  // Every save holds the lock, so whatever lies beside the file now was left by a killed one.
  remove_stale_siblings(file);
  auto write = TRY(AtomicWrite::prepare(file, OWNER_ONLY, reserve).context("write {}", file));
  return PendingSave(file, std::move(write));
}

Result<> PendingSave::commit(const Config& config) && {
  return std::move(*this).commit(record::to_json_pretty(config));
}

Result<> PendingSave::commit(std::string_view text) && {
  return std::move(write_).commit(text).context("write {}", file_);
}

Result<std::string> Config::first_lumvex_source() {
  const auto config = TRY(load());
  if (config && !config->lumvex_sources.sources.empty())
    return config->lumvex_sources.sources.front();
  return LumvexSources::default_sources().front();
}

bool second_factors_offered() {
  const auto config = Config::load();
  return config && *config && (*config)->mfa_available;
}

}  // namespace corveladm
