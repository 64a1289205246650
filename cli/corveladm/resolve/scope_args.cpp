/*
 * Turns the scope flags of a command, with the stored defaults behind them, into the tenant,
 * project, CN and image to search in. The flags are registered by declare, and resolved must run
 * after they are parsed, since it looks up the names they hold. Both argument types share
 * resolve_flags, so --tenant and --project follow the same rules in each.
 */
#include "corveladm/resolve/scope_args.hpp"

#include "corvel-admin-client/images.hpp"
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-args/args.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/resolve/fleet.hpp"
#include "corveladm/resolve/tenancy.hpp"
#include "corveladm/session/config.hpp"

namespace corveladm {
namespace {

constexpr std::string_view HEADING = "Scope (narrows a name or id prefix)";
constexpr std::string_view PROJECT_HELP =
    "Project (name, uuid, or prefix) within --tenant. Defaults to `configure --project`";

/// The stored tenant and project stand in only when neither flag is given, except that the stored
/// tenant also serves a lone --project.
Result<ProjectScope> resolve_flags(const Client& client, const ProjectScopeArgs& flags,
                                   const ScopeDefaults& defaults) {
  if (!flags.tenant && !flags.project) return ProjectScope{defaults.tenant, defaults.project};

  // A stored project goes with the stored tenant, so it is dropped once either flag is typed. With
  // T1/P1 stored, --tenant T2 gives all of T2, and --project P2 gives T1/P2.
  ProjectScope scope{.tenant = defaults.tenant};
  if (flags.tenant) scope.tenant = TRY(resolve::tenant.id(client, *flags.tenant, {defaults.silo}));
  if (!flags.project) return scope;

  if (!scope.tenant)
    return usage_error(
        "--project needs --tenant (or a default from `corveladm configure --tenant`)");
  scope.project = TRY(resolve::project_id(client, *flags.project, *scope.tenant));
  return scope;
}

Result<> check_stored_project(const Client& client, Uuid tenant, Uuid project) {
  auto read = client.project_view().tenant_id(tenant).project_id(project).send();
  if (read) return {};
  // Only a 404 is taken to mean that the project is gone. Any other failure, such as a lost
  // connection, says nothing about the stored default and keeps its own error.
  if (client::error_status(read.error()) != 404)
    return read.error().context("read the default project");

  return usage_error(
      "the stored default project {} no longer exists; set another with `corveladm configure "
      "--tenant <tenant> --project <project>`",
      short_id(project));
}

}  // namespace

void ProjectScopeArgs::declare(Args& a) {
  a.heading(HEADING);
  a.add(tenant, "--tenant <TENANT>",
        "Tenant (name, uuid, or prefix). Defaults to `configure --tenant`");
  a.add(project, "--project <PROJECT>", PROJECT_HELP);
}

Result<ProjectScope> ProjectScopeArgs::resolved(const Client& client) const {
  const auto scope = TRY(resolve_flags(client, *this, TRY(ScopeDefaults::stored())));
  // Without a tenant a stored project cannot be placed, so it is dropped and the scope is the
  // whole fleet.
  if (!scope.tenant) return ProjectScope{};

  // A project in the scope with no flag typed for it came from the stored defaults, which may be
  // out of date.
  if (scope.project && !project) TRY(check_stored_project(client, *scope.tenant, *scope.project));
  return scope;
}

Result<ProjectIds> ProjectScopeArgs::required(const Client& client) const {
  const auto scope = TRY(resolved(client));
  if (scope.tenant && scope.project) return ProjectIds{*scope.tenant, *scope.project};
  return usage_error(
      "pass --tenant and --project (or set defaults with `corveladm configure --tenant "
      "--project`)");
}

void InstanceScopeArgs::declare(Args& a) {
  a.heading(HEADING);
  a.add(tenant, "--tenant <TENANT>",
        "Tenant (name, uuid, or prefix); with --project. Defaults to `configure --tenant`");
  a.add(project, "--project <PROJECT>", PROJECT_HELP);
  a.add(cn, "--cn <CN>", "Search the instances on this CN (hostname, uuid, or prefix)");
  a.add(image, "--image <IMAGE>",
        "Search the instances from this image (name, name@version, uuid, or prefix)");
}

Result<InstanceScope> InstanceScopeArgs::resolved(const Client& client) const {
  const auto defaults = TRY(ScopeDefaults::stored());
  InstanceScope scope{.cn = TRY(resolve::cn.id_if(client, cn)),
                      .image = TRY(resolve::image.id_if(client, image))};

  // A search by CN or image is narrowed by the flags that were typed, not by the stored defaults.
  if ((cn || image) && !tenant && !project) return scope;

  // The two flags are packed as a ProjectScopeArgs, so even beside --cn a lone --project still
  // takes the stored tenant.
  const auto owner = TRY(resolve_flags(client, {tenant, project}, defaults));
  scope.tenant = owner.tenant;
  scope.project = owner.project;
  return scope;
}

}  // namespace corveladm
