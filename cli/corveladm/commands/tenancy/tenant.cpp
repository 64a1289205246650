/*
 * Implements the everyday tenant commands: list, show, create, delete and minting a user. Each
 * handler gets the client from the context, settles which silo it works in, sends one request and
 * hands the result to a rendering helper. List and create take an optional silo and fall back to
 * the default one, while the others resolve a silo and tenant pair through SiloTenantArgs. The
 * closing table also mounts the storage, project, limits, IdP, image and key commands.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/views/tenancy.hpp"

namespace corveladm::commands {
namespace {

// An empty value is meaningful: it is passed on as it is to silo_id_or_default, which picks the
// `default` silo. The struct is reused by Create.
struct SiloFlag {
  std::optional<Ref> silo;

  void declare(Args& a) { a.add(silo, "--silo <SILO>", "Silo id; omit to use the `default` silo"); }
};

Result<> tenant_list(Context& ctx, const SiloFlag& args) {
  // The view is checked against the output options first, so a request for output it cannot give
  // fails before a session is resolved.
  TRY(views::TENANT.check(ctx.output));
  auto client = TRY(ctx.client());
  auto silo = TRY(resolve::silo_id_or_default(client, args.silo));
  auto tenants = TRY(client.silo_tenant_list().silo(silo).send().context("list tenants"));
  return render_list(views::TENANT, tenants, ctx.output);
}

Result<> tenant_show(Context& ctx, const SiloTenantArgs& args) {
  auto client = TRY(ctx.client());
  // Resolving the ids takes the client, so this step can fail by itself before the tenant is
  // requested.
  auto [silo, id] = TRY(args.ids(client));
  auto tenant = TRY(client.silo_tenant_view().silo(silo).tenant(id).send().context("get tenant"));
  return show(ctx.output, tenant, views::tenant_show(tenant));
}

struct Create {
  SiloFlag owner;
  admin::NewTenant tenant;

  void declare(Args& a) {
    a.flatten(owner);
    a.add(tenant.name, "--name <NAME>");
    a.add(tenant.description, "--description <DESCRIPTION>");
  }
};

Result<> tenant_create(Context& ctx, const Create& args) {
  // Has to come before the request. If the output options were rejected after the send, the tenant
  // would exist although the command failed, and a retry would try to create it again.
  TRY(check_fields<admin::Tenant>(ctx.output));
  auto client = TRY(ctx.client());
  auto silo = TRY(resolve::silo_id_or_default(client, args.owner.silo));

  auto request = client.silo_tenant_create().silo(silo).body(args.tenant);
  return show_result(ctx.output, TRY(request.send().context("create tenant")));
}

Result<> tenant_delete(Context& ctx, const Confirmed<SiloTenantArgs>& args) {
  auto client = TRY(ctx.client());
  auto [silo, tenant] = TRY(args.target.ids(client));

  auto request = client.silo_tenant_delete().silo(silo).tenant(tenant);
  // Names the resolved ids, so the operator confirms the tenant and silo that the request is
  // addressed to. The command words are left empty, which makes confirm_and_run record the change
  // under this command's own name.
  Change change{"delete tenant", fmt::format("delete tenant {} in silo {}", tenant, silo)};
  // Building the request sends nothing; the send sits in the step, which is skipped on a dry run
  // or when the operator declines. The step borrows the local request, so it must run before this
  // function returns.
  return ctx.confirm_and_run(args.mutating, change,
                             [&] { return request.send().context("delete tenant"); });
}

struct CreateUser {
  SiloTenantArgs owner;
  admin::NewSiloTenantUser user;

  void declare(Args& a) {
    a.flatten(owner);
    a.add(user.username, "--username <USERNAME>");
    a.add(user.password, "--password <PASSWORD>");
  }
};

Result<> tenant_create_user(Context& ctx, const CreateUser& args) {
  // As in tenant_create, output problems must surface before the user is minted.
  TRY(check_fields<admin::UserView>(ctx.output));
  auto client = TRY(ctx.client());
  auto [silo, tenant] = TRY(args.owner.ids(client));

  auto request = client.silo_tenant_user_create().silo(silo).tenant(tenant).body(args.user);
  // The result passes through without_secrets together with the password before any context is
  // added, so that the password is not repeated in what the operator sees.
  auto user = client::without_secrets(request.send(), {args.user.password});
  return show_result(ctx.output, TRY(std::move(user).context("create tenant user")));
}

constexpr Command COMMANDS[] = {
    command<tenant_list>("list", "List tenants in a silo (defaults to the `default` silo)")
        .alias("ls"),
    command<tenant_show>("show", "Show a single tenant"),
    command<tenant_create>("create", "Create a tenant in a silo (defaults to the `default` silo)"),
    command<tenant_delete>("delete", "Delete a tenant by id").alias("rm"),
    mount(TENANT_INIT_STORAGE),
    mount(TENANT_DROP_STORAGE),
    command<tenant_create_user>("create-user", "Mint a tenant-bound operator user")
        .long_about("Mint a tenant-bound operator user.\n\nLands a User with `tenant_id` set to "
                    "the tenant on the URL, `is_root: false`, empty capability set, and a "
                    "bcrypt-hashed password. Use for test / non-federated tenant principals when "
                    "no external IdP is available (or for verification tooling)."),
    mount(TENANT_PROJECT),
    mount(TENANT_LIMITS),
    mount(TENANT_IDP),
    mount(TENANT_IMAGE),
    mount(TENANT_SSH_KEY),
};

}  // namespace

constinit const Command TENANT =
    group("tenant", "Manage tenants and their projects, limits, IdP, images, and keys", COMMANDS)
        .details(
            "Manage tenant-scoped resources (projects, VPCs, instances, limits, floating IPs). "
            "Re-parented from `silo project ...` in slice E-3.");

}  // namespace corveladm::commands
