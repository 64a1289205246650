// Silos, tenants and projects: the tree down which every search without a narrow scope walks.
#pragma once

#include "corvel-admin-client/types/tenancy.hpp"
#include "corveladm/resolve/kind.hpp"

namespace corveladm::resolve {

extern const Kind<admin::Silo, NoScope> silo;
extern const Kind<admin::Tenant, SiloScope> tenant;

/// For a --silo that may be left out to mean the silo named "default".
Result<Uuid> silo_id_or_default(const Client& client, const std::optional<Ref>& ref);

Result<admin::Project> project(const Client& client, const Ref& ref, Uuid tenant);
Result<Uuid> project_id(const Client& client, const Ref& ref, Uuid tenant);

// What lies in a scope. An id that the scope names itself is taken on trust, without a request.
Result<std::vector<Uuid>> silos_in(const Client& client, const SiloScope& scope);
Result<std::vector<Uuid>> tenants_in(const Client& client, const ProjectScope& scope);
Result<std::vector<ProjectIds>> projects_in(const Client& client, const ProjectScope& scope);

Result<std::vector<admin::Project>> project_records_in(const Client& client,
                                                       const ProjectScope& scope);

}  // namespace corveladm::resolve
