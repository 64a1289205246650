#include "corveladm/session/session.hpp"

#include <algorithm>

#include "corvel-base/environment.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-http/url.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/session/config.hpp"
#include "corveladm/session/refresh.hpp"
#include "dorvad-client/client.hpp"

namespace corveladm {
namespace {

std::optional<Session> local_by_default(const ConnectionOptions& options) {
  if (explicit_endpoint(options) || explicit_credential(options)) return std::nullopt;
  return Session::local();
}

}  // namespace

Session::Session(std::string base_url, std::optional<Secret> token,
                 std::optional<local_socket::Forwarder> forwarder)
    : base_url_(std::move(base_url)), token_(std::move(token)), forwarder_(std::move(forwarder)) {}

Result<Session> Session::resolve(const ConnectionOptions& options) {
  if (auto session = local_by_default(options)) return std::move(*session);
  return resolve_remote(options);
}

Result<Session> Session::resolve_remote(const ConnectionOptions& options) {
  const auto config = TRY(Config::load().context("load config"));
  const auto endpoint = TRY(remote_endpoint(options, config));

  if (auto credential = explicit_credential(options)) return Session(endpoint, credential);
  if (!config || !config->tokens) return no_session();
  return Session(endpoint, TRY(ensure_fresh(*config, endpoint)));
}

std::optional<Session> Session::local() {
  const auto socket = local_socket::resolve_socket_path();
  if (!socket) return std::nullopt;

  auto forwarder = local_socket::forward(*socket, client::request_timeout()).ok();
  if (!forwarder) return std::nullopt;

  auto base_url = forwarder->base_url();
  return Session(std::move(base_url), std::nullopt, std::move(forwarder));
}

Result<Session> Session::anonymous(const ConnectionOptions& options) {
  if (auto session = local_by_default(options)) return std::move(*session);
  const auto config =
      explicit_endpoint(options) ? std::nullopt : TRY(Config::load().context("load config"));
  if (!explicit_endpoint(options) && !config) return usage_error("no endpoint configured");
  return Session(TRY(remote_endpoint(options, config)), std::nullopt);
}

Session Session::with_token(std::string base_url, Secret token) {
  return Session(std::move(base_url), std::move(token));
}

Result<Connected> Session::connect(const ConnectionOptions& options) {
  return TRY(resolve(options)).into_connected();
}

Result<Client> Session::client() const {
  return bearer_client(base_url_, token_);
}

Result<Connected> Session::into_connected() && {
  return Connected{TRY(client()), std::move(*this)};
}

Result<dorvad::DorvadClient> Session::dorvad_client() const {
  if (is_local())
    return fail(
        "storage/dorvad commands are not available over the local corveld socket; pass --endpoint "
        "<url> (and a credential) to reach the dorvad admin surface");
  if (!token_)
    return fail(
        "dorvad admin surface requires a bearer token; run `corveladm login` or pass --api-key");

  return dorvad::DorvadClient::new_(base_url_, token_->expose()).context("build dorvad-client");
}

std::optional<std::string> explicit_endpoint(const ConnectionOptions& options) {
  return options.endpoint ? options.endpoint : env_var("CORVELADM_ENDPOINT");
}

Result<> check_endpoint(std::string_view endpoint) {
  // Not quoted: an endpoint can hold a password.
  const auto refuse = [](std::string_view why) {
    return usage_error("the endpoint {}; give one such as https://api.example", why);
  };
  if (std::ranges::any_of(endpoint, [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
    return refuse("holds white space or a control character");

  const auto url = http::Url::parse(endpoint, http::Url::DotSegments::Keep);
  if (!url || !url->is_http()) return refuse("is not an http or https URL");
  if (url->query() || url->fragment()) return refuse("has a query or a fragment");
  return {};
}

Result<std::string> remote_endpoint(const ConnectionOptions& options,
                                    const std::optional<Config>& config) {
  if (auto endpoint = explicit_endpoint(options)) {
    TRY(check_endpoint(*endpoint));
    return *endpoint;
  }
  if (config) {
    TRY(check_endpoint(config->endpoint).context("read the endpoint of config.json"));
    return config->endpoint;
  }
  return usage_error(
      "no endpoint configured: pass --endpoint, set CORVELADM_ENDPOINT, or run `corveladm "
      "configure`");
}

std::optional<Secret> explicit_credential(const ConnectionOptions& options) {
  if (options.api_key) return Secret(*options.api_key);
  for (const char* name : {"CORVELADM_API_KEY", "CORVELADM_ACCESS_TOKEN"})
    if (auto value = env_var(name)) return Secret(std::move(*value));
  return std::nullopt;
}

Result<Client> bearer_client(std::string base_url, const std::optional<Secret>& token) {
  return Client::new_with_client(std::move(base_url), TRY(build_http_client(token)));
}

Client anonymous_client(std::string base_url) {
  return Client::new_with_client(std::move(base_url), tls::build_http_client());
}

}  // namespace corveladm
