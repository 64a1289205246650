/*
 * Creates, lists and deletes the calling user's own API keys. Creation does its output checks
 * first, because the reply carries a secret that cannot be fetched again. The listing request in
 * my_keys serves both the `list` command and the resolver that turns a typed reference into a key
 * id for deletion.
 */
#include "corvel-admin-client/core.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/release/this_build.hpp"
#include "corveladm/resolve/kind.hpp"
#include "corveladm/views/tenancy.hpp"

namespace corveladm::commands {
namespace {

struct Create {
  std::optional<std::string> description;
  // The braces merely give the member a definite value; the scope used when the flag is absent
  // comes from defaults_to below.
  admin::ApiKeyScope scope{};

  void declare(Args& a) {
    a.add(description, "--description <DESCRIPTION>",
          "Free-text label, e.g. `ci-pipeline`. Defaults to `Created by corveladm <version> on "
          "<UTC timestamp>`");
    a.add(scope, "--scope <SCOPE>",
          "Permission scope. `full` (default) acts as the owning user; `read-only` restricts to "
          "list/get + audit reads; `audit-only` restricts to audit-chain reads only")
        .defaults_to(admin::ApiKeyScope::Full);
  }
};

// The time is passed in, so the text depends on nothing but that argument and VERSION. "UTC" is
// fixed text in the pattern, not worked out from the value.
std::string default_api_key_description(Time now) {
  return fmt::format("Created by corveladm {} on {}", VERSION, now.format("%Y-%m-%d %H:%M:%S UTC"));
}

Result<> api_key_create(Context& ctx, const Create& args) {
  // The secret is shown once, so nothing may be left to refuse after it is minted.
  TRY(check_fields<admin::ApiKeyCreated>(ctx.output));
  // value_or evaluates its argument either way, so the default label is built even when a
  // description was given. An empty description counts as given and is kept.
  admin::NewApiKey key{
      .description = args.description.value_or(default_api_key_description(ctx.clock.now())),
      .scope = args.scope,
  };

  auto client = TRY(ctx.client());
  auto request = client.current_user_api_key_create().body(key);
  return show_result(ctx.output, TRY(request.send().context("create api key")));
}

Result<std::vector<admin::ApiKeyView>> my_keys(const Client& client) {
  return client.current_user_api_key_list().send().context("list api keys");
}

Result<> api_key_list(Context& ctx) {
  TRY(views::API_KEY.check(ctx.output));
  auto client = TRY(ctx.client());
  return render_list(views::API_KEY, TRY(my_keys(client)), ctx.output);
}

struct Delete {
  Ref key;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(key, "<API_KEY>");
    a.flatten(mutating);
  }
};

// The listing is handed over as a callable, which leaves it to the resolver whether that request
// is made at all.
Result<Uuid> api_key_id(const Client& client, const Ref& ref) {
  return resolve::id_or_pick(ref, "api key", [&] { return my_keys(client); });
}

Result<> api_key_delete(Context& ctx, const Delete& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(api_key_id(client, args.key));

  // Building the request sends nothing. It goes out from the closure below, after the
  // confirmation, which quotes the resolved id and not the text the user typed.
  auto request = client.current_user_api_key_delete().api_key_id(id);
  Change change{"delete api key", fmt::format("delete api key {}", id)};
  return ctx.confirm_and_run(args.mutating, change,
                             [&] { return request.send().context("delete api key"); });
}

constexpr Command COMMANDS[] = {
    command<api_key_create>("create", "Mint a new API key. The plaintext is shown once"),
    command<api_key_list>("list", "List the calling user's API keys (no secret material)")
        .alias("ls"),
    command<api_key_delete>("delete", "Delete one of the calling user's API keys by id")
        .alias("rm"),
};

}  // namespace

constinit const Command API_KEY = group("api-key", "Manage long-lived API keys", COMMANDS);

}  // namespace corveladm::commands
