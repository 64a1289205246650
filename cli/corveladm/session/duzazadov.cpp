#include "corveladm/session/duzazadov.hpp"

#include "corvel-client-core/hooks.hpp"
#include "corveladm/session/config.hpp"
#include "corveladm/session/session.hpp"

namespace corveladm {

Uuid system_realm_id() {
  return *Uuid::parse("00000000-0000-4000-8000-000000000000");
}

std::string api_base(std::string_view issuer, Uuid realm) {
  const auto suffix = fmt::format("/realms/{}", realm);
  if (issuer.ends_with(suffix)) issuer.remove_suffix(suffix.size());
  return std::string(issuer);
}

Result<Duzazadov> Duzazadov::connect(const ConnectionOptions& options, std::string_view purpose) {
  const auto token = TRY(Session::resolve_remote(options)).token();
  if (!token)
    return fail("not signed in: run `corveladm login --sso` first ({} needs a fleet token)",
                purpose);

  const auto config = TRY(Config::load());
  const auto* login = config && config->tokens
                          ? config->tokens->provider.get_if<TokenProvider::Duzazadov>()
                          : nullptr;
  if (!login)
    return fail(
        "this corveladm is not signed in through SSO, so it does not know where duzazadov is. Run "
        "`corveladm login --sso --issuer <current-issuer>` first");

  return at(api_base(login->issuer, system_realm_id()), *token);
}

Result<Duzazadov> Duzazadov::at(std::string base_url, Secret token) {
  const auto transport = TRY(build_http_client(token).context("build the duzazadov admin client"));

  // Unlike the control plane's client, this one has no hook that would apply --timeout.
  auto options = transport.options();
  options.timeout = client::request_timeout();
  return Duzazadov{identity::Client::new_with_client(base_url, http::Client(std::move(options))),
                   std::move(base_url), std::move(token)};
}

}  // namespace corveladm
