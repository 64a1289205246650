/*
 * Shows, sets, clears and lists the operator cap on a project. Commands that name one project
 * resolve the tenant and project to ids together, then build a request for that pair. The two that
 * change something hand the sending of that request to `confirm_and_run` as a closure. The two
 * that read offer the result to `emit` first and print their own text only when it returns false.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/commands/tenancy/limits/dimensions.hpp"

namespace corveladm::commands {
namespace {

Result<> project_cap_show(Context& ctx, const TenantProjectArgs& args) {
  auto client = TRY(ctx.client());
  auto [tenant, project] = TRY(args.ids(client));

  auto request = client.project_cap_view().tenant_id(tenant).project_id(project);
  auto cap = TRY(request.send().context("get project cap"));
  if (TRY(emit(ctx.output, cap))) return {};

  limits::print_table(fmt::format("Project {} cap", project), {{"cap", cap.limits}});
  return {};
}

struct Set {
  MutatingArgs mutating;
  TenantProjectArgs target;
  limits::MutationFlags flags;

  void declare(Args& a) {
    a.flatten(mutating);
    a.flatten(target);
    flags.declare(a,
                  "Remove a dimension from the cap so the silo's default project cap applies to it "
                  "again, such as `--unset instances`. Repeatable");
  }
};

Result<> project_cap_set(Context& ctx, const Set& args) {
  auto client = TRY(ctx.client());
  // Built before the ids are looked up, so flags that change nothing, or that set and unset the
  // same dimension, fail without a lookup.
  auto mutation = TRY(args.flags.mutation());
  auto [tenant, project] = TRY(args.target.ids(client));

  auto request = client.project_cap_update().tenant_id(tenant).project_id(project);
  Change change{ctx.command, fmt::format("cap project {}", project)};
  // The closure holds `request`, `mutation` and `project` by reference, so it has to run before
  // this function returns.
  return ctx.confirm_and_run(args.mutating, change, [&]() -> Result<> {
    auto stored = request.body(mutation).send();
    if (stored) return {};
    // An `--unset` on a project with no stored cap gets a message that names the project. Other
    // refusals pass on below with the general context.
    if (args.flags.found_nothing_to_unset(stored.error()))
      return fail("project {} has no cap to unset from", project);
    return stored.error().context("set project cap");
  });
}

Result<> project_cap_clear(Context& ctx, const Confirmed<TenantProjectArgs>& args) {
  auto client = TRY(ctx.client());
  auto [tenant, project] = TRY(args.target.ids(client));

  auto request = client.project_cap_delete().tenant_id(tenant).project_id(project);
  Change change{ctx.command, fmt::format("remove the cap of project {}", project)};
  return ctx.confirm_and_run(args.mutating, change,
                             [&] { return request.send().context("clear project cap"); });
}

Result<> project_cap_list(Context& ctx) {
  auto client = TRY(ctx.client());
  auto caps = TRY(client.system_project_cap_list().send().context("list project caps"));
  if (TRY(emit(ctx.output, caps))) return {};

  // One line for each cap, with no heading, such as the two ids and then `instances=4
  // vcpus=unlimited`. An empty list prints nothing.
  for (const auto& cap : caps)
    println("{} {} {}", cap.tenant_id, cap.project_id, limits::render_pairs(cap.limits));
  return {};
}

constexpr Command COMMANDS[] = {
    command<project_cap_show>("show", "Show a project's cap"),
    command<project_cap_set>(
        "set", "Cap dimensions of one project. Refused above the tenant's standard ceiling"),
    command<project_cap_clear>("clear",
                               "Remove a project's cap, so the silo's default project cap applies"),
    command<project_cap_list>("list", "List every project cap in the fleet"),
};

}  // namespace

// `project.cpp` mounts this group in its own table. Constant initialisation keeps it ready there,
// whatever order the dynamic initialisers of the program run in.
constinit const Command PROJECT_CAP =
    group("cap", "Manage the operator cap on a project", COMMANDS);

}  // namespace corveladm::commands
