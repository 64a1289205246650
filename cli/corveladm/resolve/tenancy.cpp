#include "corveladm/resolve/tenancy.hpp"

#include "corvel-admin-client/tenancy.hpp"

namespace corveladm::resolve {
namespace {

template <class T>
std::vector<Uuid> ids_of(const std::vector<T>& records) {
  std::vector<Uuid> ids;
  for (const T& record : records) ids.push_back(record.id);
  return ids;
}

Result<std::vector<admin::Tenant>> tenants_of(const Client& client, Uuid silo) {
  return client.silo_tenant_list().silo(silo).send().context("list tenants in silo {}", silo);
}

Result<std::vector<admin::Tenant>> tenant_candidates(const Client& client, const SiloScope& scope) {
  std::vector<admin::Tenant> all;
  for (Uuid id : TRY(silos_in(client, scope))) {
    for (auto& each : TRY(tenants_of(client, id))) all.push_back(std::move(each));
  }
  return all;
}

}  // namespace

constinit const Kind<admin::Silo, NoScope> silo{
    .noun = "silo",
    .read = [](const Client& client, Uuid id) { return client.silo_view().silo(id).send(); },
    .candidates = [](const Client& client,
                     const NoScope&) { return client.silo_list().send().context("list silos"); },
};

constinit const Kind<admin::Tenant, SiloScope> tenant{.noun = "tenant",
                                                      .candidates = tenant_candidates};

Result<Uuid> silo_id_or_default(const Client& client, const std::optional<Ref>& ref) {
  if (ref) return silo.id(client, *ref);

  const auto silos = TRY(client.silo_list().send().context("list silos to resolve the default"));
  for (const auto& each : silos) {
    if (each.name == "default") return each.id;
  }
  return fail(
      "no `default` silo found; pass --silo <id> or create one with `corveladm silo create --name "
      "default`");
}

Result<admin::Project> project(const Client& client, const Ref& ref, Uuid tenant) {
  if (const auto& id = ref.id()) {
    return direct(client.project_view().tenant_id(tenant).project_id(*id).send(), "project", *id);
  }
  auto projects = TRY(client.project_list().tenant_id(tenant).send().context("list projects"));
  return pick(ref, std::move(projects), "project", ProjectScope{tenant}.label());
}

Result<Uuid> project_id(const Client& client, const Ref& ref, Uuid tenant) {
  return TRY(project(client, ref, tenant)).id;
}

Result<std::vector<Uuid>> silos_in(const Client& client, const SiloScope& scope) {
  if (scope.silo) return std::vector{*scope.silo};
  return ids_of(TRY(silo.candidates(client, {})));
}

Result<std::vector<Uuid>> tenants_in(const Client& client, const ProjectScope& scope) {
  if (scope.tenant) return std::vector{*scope.tenant};

  const auto list = [&](Uuid id) { return tenants_of(client, id); };
  return ids_of(TRY(across(TRY(silos_in(client, {})), list, "tenants")));
}

Result<std::vector<ProjectIds>> projects_in(const Client& client, const ProjectScope& scope) {
  if (scope.tenant && scope.project)
    return std::vector<ProjectIds>{{*scope.tenant, *scope.project}};

  std::vector<ProjectIds> projects;
  for (const auto& each : TRY(project_records_in(client, scope)))
    projects.push_back({each.tenant_id, each.id});
  return projects;
}

Result<std::vector<admin::Project>> project_records_in(const Client& client,
                                                       const ProjectScope& scope) {
  const auto list = [&](Uuid id) {
    return client.project_list().tenant_id(id).send().context("list projects in tenant {}", id);
  };
  auto projects = TRY(across(TRY(tenants_in(client, scope)), list, "projects"));
  if (scope.project)
    std::erase_if(projects, [&](const auto& each) { return each.id != scope.project; });
  return projects;
}

}  // namespace corveladm::resolve
