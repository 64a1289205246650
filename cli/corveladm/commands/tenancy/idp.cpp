/*
 * Sets, reads and removes a tenant's OIDC identity provider. Each handler first resolves the
 * tenant argument to an id through the client. Setting also reads a client secret, which travels
 * apart from the other flags: it joins the request body just before sending, and the result is
 * passed through without_secrets before an error can be reported. Removal waits for confirmation.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"

namespace corveladm::commands {
namespace {

struct Set {
  TenantArg tenant;
  // The flags fill this request body directly, except for client_secret, which has no flag and is
  // added by the handler.
  admin::NewIdpConfig config;
  bool client_secret_stdin = false;

  void declare(Args& a) {
    a.flatten(tenant);
    a.add(config.issuer_url, "--issuer-url <ISSUER_URL>");
    a.add(config.client_id, "--client-id <CLIENT_ID>");
    a.add(client_secret_stdin, "--client-secret-stdin",
          "Read the client secret from stdin (one line)");
    a.add(config.audience, "--audience <AUDIENCE>",
          "Pin the expected `aud` claim (defaults to client_id)");
  }
};

Result<> tenant_idp_set(Context& ctx, const Set& args) {
  // Checked before the secret is read or anything is sent, so a bad output format cannot surface
  // after the configuration was replaced.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  // Resolving the tenant comes before the secret is read, so an unknown tenant fails without the
  // user having to enter it.
  auto tenant = TRY(args.tenant.id(client));

  auto secret =
      TRY(read_password(args.client_secret_stdin, "OIDC client secret: ", "client secret"));
  // The arguments are const, so the secret goes into a copy of the body.
  auto body = args.config;
  body.client_secret = secret.expose();

  auto request = client.tenant_idp_update().tenant_id(tenant).body(body);
  // The raw result is wrapped before context is added and before TRY can return it. Keep this
  // order: an error passed on earlier would not have been through without_secrets.
  auto sent = client::without_secrets(request.send(), {secret.expose()});
  auto config = TRY(std::move(sent).context("set idp config"));
  if (TRY(emit(ctx.output, config))) return {};

  println("IdP configured for tenant {}", tenant);
  println("  issuer_url: {}", config.issuer_url);
  println("  client_id:  {}", config.client_id);
  // The audience line appears just when the reply carries one; without the flag, nothing is filled
  // in on this side.
  if (config.audience) println("  audience:   {}", *config.audience);
  return {};
}

Result<> tenant_idp_get(Context& ctx, const TenantArg& args) {
  auto client = TRY(ctx.client());
  auto request = client.tenant_idp_view().tenant_id(TRY(args.id(client)));
  return show(ctx.output, TRY(request.send().context("get idp config")));
}

// Confirmed pairs the tenant argument with the confirmation flags, so this handler needs no
// argument struct of its own.
Result<> tenant_idp_delete(Context& ctx, const Confirmed<TenantArg>& args) {
  auto client = TRY(ctx.client());
  auto tenant = TRY(args.target.id(client));

  auto request = client.tenant_idp_delete().tenant_id(tenant);
  Change change{"remove idp config", fmt::format("remove the IdP config of tenant {}", tenant)};
  return ctx.confirm_and_run(args.mutating, change,
                             [&] { return request.send().context("delete idp config"); });
}

constexpr Command COMMANDS[] = {
    command<tenant_idp_set>("set",
                            "Configure (or replace) the tenant's IdP. Eagerly fetches the OIDC "
                            "discovery document; rejects on failure. Returns 409 if a different "
                            "tenant already claims the same `--issuer-url`"),
    command<tenant_idp_get>("get", "Read the tenant's IdP config (client secret never returned)"),
    command<tenant_idp_delete>("delete",
                               "Remove the tenant's IdP config. Federated users in that tenant "
                               "will fail to authenticate until a new config is posted")
        .alias("rm"),
};

}  // namespace

constinit const Command TENANT_IDP =
    group("idp", "Manage the tenant's OIDC identity provider", COMMANDS);

}  // namespace corveladm::commands
