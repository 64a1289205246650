/*
 * Lists, registers, shows and deletes public SSH keys through three groups: the root `ssh-key`,
 * one beneath a tenant and one for the caller's own keys. The two listings for a tenant find it in
 * different ways and then meet in `list_for_tenant`. Both `add` commands take their flags from
 * `NewKey` and print through `print_ssh_key_details`, but they send to different endpoints. Show
 * and delete come from the shared resource commands, fed by `SSH_KEYS`.
 */
#include "corvel-admin-client/compute.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-record/debug.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/resource.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/resolve/scope_args.hpp"
#include "corveladm/session/config.hpp"
#include "corveladm/views/tenancy.hpp"

namespace corveladm::commands {
namespace {

// Fetches the listing page by page, with `PAGE_SIZE` as the limit of each request and `paging` as
// the caller's own guard. It does not check the output options itself, so callers do that first,
// before any page is fetched.
Result<> list_for_tenant(Context& ctx, Uuid tenant, const client::Paging& paging) {
  auto client = TRY(ctx.client());
  auto listing = client.ssh_key_list().scope(admin::SshKeyScopeSelector::Tenant).tenant(tenant);
  return render_list(views::SSH_KEY, TRY(listing.limit(PAGE_SIZE).all_items(paging)), ctx.output);
}

struct List {
  Ref tenant;
  std::optional<Ref> silo;

  void declare(Args& a) {
    a.add(tenant, "--tenant <TENANT>", TENANT_HELP);
    a.add(silo, "--silo <SILO>",
          "Silo the tenant name resolves in; defaults to `configure --silo`");
  }

  // A given `--silo` wins, and the stored defaults are then not read at all, so a failure to read
  // them cannot stop a command that names its silo.
  Result<SiloScope> scope(const Client& client) const {
    if (silo) return SiloScope{TRY(resolve::silo.id(client, *silo))};
    return SiloScope{TRY(ScopeDefaults::stored()).silo};
  }
};

Result<> ssh_key_list_v1(Context& ctx, const List& args) {
  TRY(views::SSH_KEY.check(ctx.output));
  auto client = TRY(ctx.client());
  // The scope is worked out first, because the tenant name is looked up within it.
  auto tenant = TRY(resolve::tenant.id(client, args.tenant, TRY(args.scope(client))));
  return list_for_tenant(ctx, tenant, guarded("ssh_key_list_v1", "/v1/ssh-keys list"));
}

Result<> tenant_ssh_key_list(Context& ctx, const TenantArg& args) {
  TRY(views::SSH_KEY.check(ctx.output));
  // This client serves only the lookup of the tenant. `list_for_tenant` asks the context for one
  // again.
  auto tenant = TRY(args.id(TRY(ctx.client())));
  return list_for_tenant(ctx, tenant, guarded("tenant_ssh_key_list", "list tenant ssh keys"));
}

Result<> auth_ssh_key_list(Context& ctx) {
  TRY(views::SSH_KEY.check(ctx.output));
  auto client = TRY(ctx.client());
  // The request names no user and has no paging: the caller's keys arrive in a single reply.
  auto keys = TRY(client.current_user_ssh_key_list().send().context("list my ssh keys"));
  return render_list(views::SSH_KEY, keys, ctx.output);
}

/// A key is listed by its tenant, not in a project scope, so only `show` and `delete` are
/// declared over it.
constexpr Resource<admin::SshKey> SSH_KEYS{
    .kind = resolve::ssh_key,
    .argument = "<KEY>",
    .read_failure = "get ssh key",
    .delete_failure = "delete ssh key",
    .remove = [](const Client& client,
                 Uuid id) { return client.ssh_key_delete().ssh_key(id).send(); },
};

struct NewKey {
  std::string name;
  std::string description;
  // Exactly one of these two has to be given. `declare` rules out both together, and
  // `resolve_public_key` rules out neither.
  std::optional<std::string> public_key;
  std::optional<std::string> public_key_file;

  void declare(Args& a) {
    a.add(name, "--name <NAME>");
    a.add(description, "--description <DESCRIPTION>").defaults_to("");
    // The conflict is declared on one flag only and names the other. It does not make either of
    // them required.
    a.add(public_key, "--public-key <PUBLIC_KEY>").conflicts_with(public_key_file);
    a.add(public_key_file, "--public-key-file <PUBLIC_KEY_FILE>");
  }

  // Returns the text of the flag, or else the content of the file just as it was read. A file that
  // cannot be read fails with its path in the message.
  Result<std::string> resolve_public_key() const {
    if (public_key) return *public_key;
    if (!public_key_file) return fail("--public-key or --public-key-file is required");
    return read_text(*public_key_file).context("read public key from {}", *public_key_file);
  }
};

void print_ssh_key_details(const admin::SshKey& key) {
  // A scope can carry data, as a tenant scope carries the tenant's id, so it is printed in its
  // debug form and not as a single word.
  println("  scope:       {}", record::to_debug(key.scope));
  println("  name:        {}", key.name);
  println("  description: {}", key.description);
  println("  fingerprint: {}", key.fingerprint);
  // A key that came from a file is stored with its line end.
  println("  public_key:  {}", trim_end(key.public_key));
  println("  created:     {}", key.created_at.to_display());
}

struct AddToTenant {
  TenantArg tenant;
  NewKey key;

  void declare(Args& a) {
    a.flatten(tenant);
    a.flatten(key);
  }
};

Result<> tenant_ssh_key_add(Context& ctx, const AddToTenant& args) {
  // Settled before all else, so a missing flag or an unreadable file ends the command before a
  // client is made.
  auto public_key = TRY(args.key.resolve_public_key());
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto tenant = TRY(args.tenant.id(client));

  // C++ requires designated initialisers to follow the order in which the fields are declared, so
  // a new field has to go in at its declared place. The scope is what ties the key to this tenant.
  admin::NewScopedSshKey body{.description = args.key.description,
                              .name = args.key.name,
                              .public_key = public_key,
                              .scope = admin::SshKeyScope::Tenant{tenant}};
  auto key = TRY(client.ssh_key_create().body(body).send().context("create tenant ssh key"));
  if (TRY(emit(ctx.output, key))) return {};

  println("Registered tenant ssh key {} in tenant {}", key.id, tenant);
  print_ssh_key_details(key);
  return {};
}

Result<> auth_ssh_key_add(Context& ctx, const NewKey& args) {
  auto public_key = TRY(args.resolve_public_key());
  // Checked before the key is registered, since a bad format found afterwards would fail a command
  // that had already done its work.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());

  // Unlike the body for a tenant key, this one has no scope: the endpoint itself stands for the
  // current user.
  auto request = client.current_user_ssh_key_create().body(
      {.description = args.description, .name = args.name, .public_key = public_key});
  auto key = TRY(request.send().context("create my ssh key"));
  if (TRY(emit(ctx.output, key))) return {};

  println("Registered user-scoped ssh key {}", key.id);
  print_ssh_key_details(key);
  return {};
}

// `show_one` and `delete_one` take `SSH_KEYS` as a template argument, so it has to stay a
// compile-time constant.
constexpr Command COMMANDS[] = {
    command<ssh_key_list_v1>("list",
                             "List the SSH keys visible to a tenant (public, silo, and the "
                             "tenant's own). Your own user keys are at `auth ssh-key list`")
        .alias("ls"),
    command<show_one<SSH_KEYS>>("show",
                                "Read a single SSH key by id (visibility-filtered server-side)"),
    command<delete_one<SSH_KEYS>>("delete", "Delete an SSH key by id (ownership-gated server-side)")
        .alias("rm"),
};

// Only listing and adding depend on the tenant. A key is shown or deleted by its id alone, through
// the root group.
constexpr Command TENANT_COMMANDS[] = {
    command<tenant_ssh_key_list>("list",
                                 "List SSH keys visible to this tenant (Public + Silo + Tenant)")
        .alias("ls"),
    command<tenant_ssh_key_add>("add", "Register a new `Tenant`-scoped SSH key"),
};

constexpr Command AUTH_COMMANDS[] = {
    command<auth_ssh_key_list>("list", "List your `User`-scoped SSH keys").alias("ls"),
    command<auth_ssh_key_add>("add", "Register a new `User`-scoped SSH key owned by the caller"),
};

}  // namespace

// Three groups here are called `ssh-key`. They do not clash, because each is a separate constant
// to be mounted under its own parent.
constinit const Command SSH_KEY =
    group("ssh-key", "Manage public SSH keys", COMMANDS)
        .alias("key")
        .details(
            "Manage Public SSH keys (operator-facing root commands) plus the global "
            "show/delete-by-id endpoints. Tenant- / project- / user-scoped keys live under the "
            "`tenant`, `tenant project`, and `auth` subtrees.");

constinit const Command TENANT_SSH_KEY =
    group("ssh-key", "Manage `Tenant`-scoped SSH keys", TENANT_COMMANDS);

constinit const Command AUTH_SSH_KEY =
    group("ssh-key", "Manage your own (caller-scoped) SSH keys", AUTH_COMMANDS);

}  // namespace corveladm::commands
