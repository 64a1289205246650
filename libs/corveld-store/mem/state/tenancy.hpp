// The stored state of silos, tenants, users, API keys, identity providers and issuer bindings. Each
// field belongs to the operations that read or write it.
#pragma once

#include <string>
#include <utility>

#include "corvel-base/uuid.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/tenancy/provisioning.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/standing.hpp"
#include "corveld-store/tenancy/tenant.hpp"

namespace corvel::store::mem {

/// A name within its parent: (silo, tenant name), (tenant, project name).
using NameIn = std::pair<Uuid, std::string>;

struct Silos : Table<Silo> {
  using Table::Table;
  Unique<std::string> silo_names{[](const Silo& silo) { return silo.name; },
                                 [](const Silo& silo) { return silo_name_taken(silo.name); }};
  CORVEL_TABLE_INDEXES(silo_names)
};

struct Tenants : Table<Tenant> {
  using Table::Table;
  Unique<NameIn> tenant_names{
      [](const Tenant& tenant) { return NameIn{tenant.silo_id, tenant.name}; },
      [](const Tenant& tenant) { return tenant_name_taken(tenant.name, tenant.silo_id); }};
  CORVEL_TABLE_INDEXES(tenant_names)
};

struct Projects : Table<Project> {
  using Table::Table;
  Unique<NameIn> project_names{
      [](const Project& project) { return NameIn{project.tenant_id, project.name}; },
      [](const Project& project) { return project_name_taken(project.name, project.tenant_id); }};
  Many<Uuid> projects_by_tenant{[](const Project& project) { return project.tenant_id; }};
  CORVEL_TABLE_INDEXES(project_names, projects_by_tenant)
};

struct TenancyArea {
  TenancyArea() = default;
  explicit TenancyArea(MapSeeds& seeds)
      : silos(seeds),
        tenants(seeds),
        projects(seeds),
        tenant_standings(seeds),
        silo_image_settings(seeds),
        silo_provisioning_policy(seeds),
        tenant_onboarding_profile(seeds) {}

  // Silos, tenants, projects and what is kept beside them, each by its owner's id.
  Silos silos;
  Tenants tenants;
  Projects projects;
  Table<TenantStanding> tenant_standings;
  Table<SiloImageSettings> silo_image_settings;
  Table<SiloProvisioningPolicy> silo_provisioning_policy;
  Table<TenantOnboardingProfile> tenant_onboarding_profile;

  bool operator==(const TenancyArea&) const = default;
  CORVEL_AREA_TABLES(silos, tenants, projects, tenant_standings, silo_image_settings,
                     silo_provisioning_policy, tenant_onboarding_profile)
};

}  // namespace corvel::store::mem
