// The positional arguments by which commands name a silo, a tenant or a project. The stored
// defaults of `corveladm configure` play no part in them.
#pragma once

#include "corveladm/commands/command.hpp"
#include "corveladm/resolve/tenancy.hpp"

namespace corveladm::commands {

inline constexpr std::string_view TENANT_HELP = "Tenant name, uuid, or uuid prefix";

/// <SILO>
struct SiloArg {
  Ref silo;

  void declare(Args& a) { a.add(silo, "<SILO>", "Silo name, uuid, or uuid prefix"); }
  Result<Uuid> id(const Client& client) const { return resolve::silo.id(client, silo); }
};

/// <TENANT>, looked for in every silo.
struct TenantArg {
  Ref tenant;

  void declare(Args& a) { a.add(tenant, "<TENANT>", TENANT_HELP); }
  Result<Uuid> id(const Client& client) const { return resolve::tenant.id(client, tenant); }
  Result<admin::Tenant> record(const Client& client) const {
    return resolve::tenant(client, tenant);
  }
};

/// One tenant, with the silo that it lies in.
struct TenantIds {
  Uuid silo;
  Uuid tenant;
};

/// <SILO> <TENANT>
struct SiloTenantArgs {
  SiloArg silo;
  Ref tenant;

  void declare(Args& a) {
    a.flatten(silo);
    a.add(tenant, "<TENANT>", TENANT_HELP);
  }

  Result<TenantIds> ids(const Client& client) const {
    const auto silo_id = TRY(silo.id(client));
    return TenantIds{silo_id, TRY(resolve::tenant.id(client, tenant, {silo_id}))};
  }
};

/// <TENANT> <PROJECT>
struct TenantProjectArgs {
  TenantArg tenant;
  Ref project;

  void declare(Args& a) {
    a.flatten(tenant);
    a.add(project, "<PROJECT>", "Project name, uuid, or uuid prefix");
  }

  Result<ProjectIds> ids(const Client& client) const {
    const auto tenant_id = TRY(tenant.id(client));
    return ProjectIds{tenant_id, TRY(resolve::project_id(client, project, tenant_id))};
  }
};

/// The arguments of a confirmed change that needs nothing but its target. Help lists the target
/// under the heading of the flags.
template <class Target>
struct Confirmed {
  MutatingArgs mutating;
  Target target;

  void declare(Args& a) {
    mutating.declare(a);
    a.flatten(target);
  }
};

}  // namespace corveladm::commands
