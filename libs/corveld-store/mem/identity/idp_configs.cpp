// Tenants' identity-provider configurations: one a tenant, each issuer claimed by one tenant.
#include <vector>

#include "corveld-store/mem/identity/identity.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

Result<IdpConfig> MemIdentity::put_idp_config(const Uuid& tenant_id, IdpConfig config) {
  return frame_.change(writes("put_idp_config"), [&](Inner& inner) -> Result<IdpConfig> {
    // The tenant's earlier issuer is freed in the same step.
    TRY(inner.tenancy->idp_configs.put(tenant_id, config));
    // `put` was handed `config` without a move, so it is still whole to answer with.
    return config;
  });
}

Result<std::optional<IdpConfig>> MemIdentity::get_idp_config(const Uuid& tenant_id) {
  return frame_.look(reads("get_idp_config"),
                     [&](const Inner& inner) -> Result<std::optional<IdpConfig>> {
                       return copy_if_stored(inner.tenancy->idp_configs, tenant_id);
                     });
}

Result<std::vector<TenantIdpConfig>> MemIdentity::list_idp_configs() {
  return frame_.look(reads("list_idp_configs"),
                     [](const Inner& inner) -> Result<std::vector<TenantIdpConfig>> {
                       std::vector<TenantIdpConfig> listed;
                       // The pairs are copied while the read lock is held, so the list shows one
                       // moment of the table and stays valid after the release.
                       for (const auto& [tenant_id, config] : inner.tenancy->idp_configs)
                         listed.push_back({tenant_id, config});
                       return listed;
                     });
}

Result<> MemIdentity::delete_idp_config(const Uuid& tenant_id) {
  return frame_.change(writes("delete_idp_config"), [&](Inner& inner) -> Result<> {
    // The erase reports whether there was anything to remove, so it serves as the existence check
    // too and no separate lookup is needed.
    if (!inner.tenancy->idp_configs.erase(tenant_id)) return not_found();
    return {};
  });
}

Result<TenantIdpConfig> MemIdentity::get_idp_config_by_issuer(std::string_view issuer) {
  return frame_.look(reads("get_idp_config_by_issuer"),
                     [&](const Inner& inner) -> Result<TenantIdpConfig> {
                       const IdpConfigs& configs = inner.tenancy->idp_configs;
                       // The index gives only the tenant id, so the configuration takes a second
                       // lookup. Both run under one read lock, so no change can come between them.
                       const Uuid* tenant_id = configs.idp_config_by_issuer.find(issuer);
                       if (!tenant_id) return not_found();
                       // `tenant_id` points into the index, so its value is copied into the answer
                       // before the lock goes.
                       return TenantIdpConfig{*tenant_id, *TRY(stored(configs, *tenant_id))};
                     });
}

}  // namespace corvel::store::mem
