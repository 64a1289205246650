/*
 * Lists, creates, shows and renames silos, and gathers the groups for what belongs to a silo, such
 * as images, packages and limits, under the one `silo` command. Show and rename resolve their silo
 * argument to an id before the request. Create and rename check the output format before they send
 * anything, and neither asks for confirmation.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/identity/commands.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/views/tenancy.hpp"

namespace corveladm::commands {
namespace {

Result<> silo_list(Context& ctx) {
  // Comes before the client, so output options that do not suit the silo view cost no request.
  TRY(views::SILO.check(ctx.output));
  auto client = TRY(ctx.client());
  auto silos = TRY(client.silo_list().send().context("list silos"));
  return render_list(views::SILO, silos, ctx.output);
}

struct Create {
  admin::NewSilo silo;

  void declare(Args& a) {
    a.add(silo.name, "--name <NAME>");
    a.add(silo.description, "--description <DESCRIPTION>");
  }
};

Result<> silo_create(Context& ctx, const Create& args) {
  // A bad format has to fail here, before the create, as the silo would otherwise exist although
  // the command failed.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto silo = TRY(client.silo_create().body(args.silo).send().context("create silo"));
  if (TRY(emit(ctx.output, silo))) return {};

  println("Created silo {} ({})", silo.name, silo.id);
  // The reply names the default tenant made with the silo, so no second request is needed to print
  // it.
  println("  default tenant: {}", silo.default_tenant_id);
  // The new silo's name is filled in, while `<url>` is left for the operator to supply.
  println("  next: corveladm silo identity provision {} --portal-url <url>", silo.name);
  return {};
}

Result<> silo_show(Context& ctx, const SiloArg& args) {
  auto client = TRY(ctx.client());
  auto id = TRY(args.id(client));
  auto silo = TRY(client.silo_view().silo(id).send().context("get silo"));
  // Hands over a view made for silos beside the record itself, where `tenant_project_get` passes
  // the record alone.
  return show(ctx.output, silo, views::silo_show(silo));
}

struct Rename {
  SiloArg silo;
  // Both fields are optional, and a flag that is left out stays absent from the update, which is
  // not the same as an empty text.
  admin::SiloUpdate update;

  void declare(Args& a) {
    a.flatten(silo);
    a.add(update.name, "--name <NAME>");
    a.add(update.description, "--description <DESCRIPTION>");
  }
};

Result<> silo_rename(Context& ctx, const Rename& args) {
  // Tests whether the flags were given, not whether they hold text, so `--description ""` passes.
  // It runs before the client is made.
  if (!args.update.name && !args.update.description)
    return fail("give --name or --description (or both)");
  TRY(ctx.output.format());

  auto client = TRY(ctx.client());
  auto id = TRY(args.silo.id(client));
  auto silo = TRY(client.silo_update().silo(id).body(args.update).send().context("rename silo"));
  if (!TRY(emit(ctx.output, silo))) println("Updated silo {} ({})", silo.name, silo.id);
  return {};
}

// The mounted groups are defined in other files, each with its own table. A new group for silos
// needs its own `mount` line here to be reachable under `silo`.
constexpr Command COMMANDS[] = {
    command<silo_list>("list",
                       "List every silo. Most deployments have just the auto-created `default`")
        .alias("ls"),
    command<silo_create>("create",
                         "Create a silo (atomically creates its default tenant). Advanced / "
                         "multi-silo deployments only; single-silo installs use `default`"),
    command<silo_show>("show", "Show a single silo by id"),
    command<silo_rename>("rename", "Rename a silo or change its description"),
    mount(SILO_ISSUER),
    mount(SILO_IDENTITY),
    mount(SILO_IMAGE),
    mount(SILO_PACKAGE),
    mount(SILO_LIMITS),
    mount(SILO_PROVISIONING_POLICY),
    mount(SILO_SIGNUP_POLICY),
};

}  // namespace

constinit const Command SILO =
    group("silo", "Manage silos and their IdP, SSH keys, images, and packages", COMMANDS)
        .details("Manage silo-scoped resources (IdP, SSH keys, images).");

}  // namespace corveladm::commands
