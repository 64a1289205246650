#include "corvel-cli-core/prompt.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/signin/commands.hpp"
#include "corveladm/commands/signin/login_args.hpp"
#include "corveladm/resolve/tenancy.hpp"
#include "corveladm/session/password.hpp"
#include "corveladm/session/session.hpp"
#include "corveladm/session/shown_endpoint.hpp"

namespace corveladm::commands {
namespace {

constexpr std::string_view DEFAULT_ENDPOINT = "http://localhost:8080";

/// A change to the stored defaults. Only the levels that the operator named are set.
struct ScopeChange {
  bool clear = false;
  ScopeDefaults named;

  /// Moving to another silo or tenant forgets the defaults below it.
  ScopeDefaults applied_to(ScopeDefaults scope) const {
    if (clear) scope = {};
    if (named.silo && named.silo != scope.silo) scope = {named.silo};
    if (named.tenant && named.tenant != scope.tenant) scope = {scope.silo, named.tenant};
    if (named.project) scope.project = named.project;
    return scope;
  }
};

struct ScopeRefs {
  std::optional<Ref> silo, tenant, project;
  bool clear = false;

  void declare(Args& a) {
    a.heading("Scope defaults");
    a.add(silo, "--silo <SILO>",
          "Default silo (name, uuid, or prefix) for commands that take --silo");
    a.add(tenant, "--tenant <TENANT>",
          "Default tenant (name, uuid, or prefix) for commands that take --tenant");
    a.add(project, "--project <PROJECT>",
          "Default project (name, uuid, or prefix) for commands that take --project");
    a.add(clear, "--clear-scope",
          "Forget the stored scope defaults (before applying any given here)");
  }

  bool any() const { return silo || tenant || project || clear; }

  /// Each level is looked for in the one above it, as that will stand after the change.
  Result<ScopeChange> resolve(const Client& client, const ScopeDefaults& stored) const {
    ScopeChange change{.clear = clear};
    change.named.silo = TRY(resolve::silo.id_if(client, silo));
    change.named.tenant =
        TRY(resolve::tenant.id_if(client, tenant, {change.applied_to(stored).silo}));
    if (!project) return change;

    const auto owner = change.applied_to(stored).tenant;
    if (!owner) return usage_error("--project needs --tenant (or a stored default tenant)");
    change.named.project = TRY(resolve::project_id(client, *project, *owner));
    return change;
  }
};

struct Configure {
  LoginArgs login;
  ScopeRefs scope;

  void declare(Args& a) {
    a.add(login.endpoint, "--endpoint <ENDPOINT>", "Skip the endpoint prompt");
    a.add(login.username, "--username <USERNAME>", "Skip the username prompt");
    a.add(login.password_stdin, "--password-stdin",
          "Read the password from stdin (one line) instead of the TTY");
    a.flatten(scope);
  }
};

Result<> configure_scope(const ScopeRefs& refs, const ScopeDefaults& stored) {
  const auto connected = TRY(Session::connect({}));
  const auto change = TRY(refs.resolve(connected.client, stored));

  // Connecting may have refreshed the tokens, so the change goes onto what is stored now.
  TRY(Config::update([&](std::optional<Config> config) -> Result<Config> {
        if (!config) return no_session();
        config->scope = change.applied_to(config->scope);
        return *config;
      }).context("save config"));

  println("Scope defaults written to {}", TRY(Config::path()));
  return {};
}

Result<> configure_all(const Configure& args, const std::string& endpoint) {
  TRY(check_endpoint(endpoint));
  const auto signed_in = TRY(args.login.sign_in_at(endpoint));
  const auto stored = TRY(ScopeDefaults::stored());

  ScopeChange change;
  if (args.scope.any()) {
    const auto client = TRY(bearer_client(endpoint, signed_in.tokens.access_token));
    change = TRY(args.scope.resolve(client, stored));
  }

  TRY(Config::update([&](std::optional<Config> previous) {
        auto config = reauthenticated_config(std::move(previous), endpoint, signed_in.tokens);
        config.scope = change.applied_to(config.scope);
        return config;
      }).context("save config"));

  println("Configured. Logged in as {} at {}.", signed_in.username, shown_endpoint(endpoint));
  println("Config written to {}", TRY(Config::path()));
  return {};
}

Result<> configure(Context& ctx, const Configure& args) {
  if (auto endpoint = args.login.given_endpoint(ctx)) return configure_all(args, *endpoint);

  if (args.scope.any() && !args.login.username && !args.login.password_stdin) {
    const auto config = TRY(Config::load().context("load config"));
    if (config && config->tokens) return configure_scope(args.scope, config->scope);
  }
  return configure_all(args,
                       TRY(prompt_text("Endpoint", DEFAULT_ENDPOINT).context("read endpoint")));
}

}  // namespace

constinit const Command CONFIGURE =
    command<configure>("configure", "Log in and write the on-disk config")
        .details(
            "Interactive login: prompts for endpoint + username + password and writes "
            "`~/.config/corvel/corveladm/config.json`.");

}  // namespace corveladm::commands
