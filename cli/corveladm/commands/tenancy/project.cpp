/*
 * Lists, creates, shows and deletes the projects of a tenant, and mounts the cap and image groups
 * beneath `project`. The list and create commands resolve only the tenant, while show and delete
 * resolve tenant and project together through `TenantProjectArgs`. Delete is the one command here
 * that goes through `confirm_and_run`.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/images/commands.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/views/tenancy.hpp"

namespace corveladm::commands {
namespace {

Result<> tenant_project_list(Context& ctx, const TenantArg& args) {
  // Output options that do not suit the project view fail here, before a client is made.
  TRY(views::PROJECT.check(ctx.output));
  auto client = TRY(ctx.client());
  auto tenant = TRY(args.id(client));
  auto projects = TRY(client.project_list().tenant_id(tenant).send().context("list projects"));
  return render_list(views::PROJECT, projects, ctx.output);
}

struct Create {
  TenantArg tenant;
  // The flags fill the request body directly, so `create` can send it as it stands.
  admin::NewProject project;

  void declare(Args& a) {
    a.flatten(tenant);
    a.add(project.name, "--name <NAME>");
    a.add(project.description, "--description <DESCRIPTION>").defaults_to("");
  }
};

Result<> tenant_project_create(Context& ctx, const Create& args) {
  // Has to come before the create, or a wrong field would be reported as a failure after the
  // project was already made.
  TRY(check_fields<admin::Project>(ctx.output));
  auto client = TRY(ctx.client());
  auto tenant = TRY(args.tenant.id(client));

  auto request = client.project_create().tenant_id(tenant).body(args.project);
  return show_result(ctx.output, TRY(request.send().context("create project")));
}

Result<> tenant_project_get(Context& ctx, const TenantProjectArgs& args) {
  auto client = TRY(ctx.client());
  auto [tenant, project] = TRY(args.ids(client));

  auto request = client.project_view().tenant_id(tenant).project_id(project);
  return show(ctx.output, TRY(request.send().context("get project")));
}

Result<> tenant_project_delete(Context& ctx, const Confirmed<TenantProjectArgs>& args) {
  auto client = TRY(ctx.client());
  auto [tenant, project] = TRY(args.target.ids(client));

  auto request = client.project_delete().tenant_id(tenant).project_id(project);
  // The text is made from the resolved ids, so what is confirmed is the very project and tenant
  // that the request names, however they were typed.
  Change change{"delete project", fmt::format("delete project {} in tenant {}", project, tenant)};
  return ctx.confirm_and_run(args.mutating, change,
                             [&] { return request.send().context("delete project"); });
}

// The two mounted groups are defined in other files. Mounting puts their commands one level down,
// as in `project cap set`.
constexpr Command COMMANDS[] = {
    command<tenant_project_list>("list", "List projects in the silo").alias("ls"),
    command<tenant_project_create>("create", "Create a new project"),
    command<tenant_project_get>("show", "Read a single project"),
    command<tenant_project_delete>("delete", "Delete a project").alias("rm"),
    mount(PROJECT_CAP),
    mount(PROJECT_IMAGE),
};

}  // namespace

constinit const Command TENANT_PROJECT =
    group("project", "Manage projects inside a tenant", COMMANDS);

}  // namespace corveladm::commands
