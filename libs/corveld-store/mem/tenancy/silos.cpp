/*
 * Creates, updates and lists silos, and keeps two optional rows per silo: image settings and a
 * provisioning policy. A create is the widest write here, as it files the silo, its limits, its
 * default tenant and that tenant's usage row in one change. The two optional rows fall back to
 * defaults on reading, so a silo needs neither of them to be usable.
 */
#include <algorithm>

#include "corveld-store/base/validate.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tenancy/new_silo_limits.hpp"
#include "corveld-store/mem/tenancy/tenancy.hpp"

namespace corvel::store::mem {
namespace {

Result<> check_silo_name(std::string_view name) {
  if (auto checked = store::name("silo", name); !checked) return as_store_error(checked.error());
  return {};
}

}  // namespace

// The caller gets back only the silo. Its default tenant is made alongside it, and the silo is
// built with that tenant's id, which is why both ids have to exist before either row does.
Result<Silo> MemTenancy::create_silo(NewSilo request) {
  // The silo's id is drawn before its default tenant's, as every draw, before the lock.
  const Uuid silo_id = frame_.random_uuid();
  const Uuid tenant_id = frame_.random_uuid();
  return frame_.change(
      writes("create_silo"), [&] { return check_silo_name(request.name); },
      [&](Inner& inner) -> Result<Silo> {
        TenancyArea& tenancy = *inner.tenancy;
        const Time now = frame_.now();
        const Silo silo = request.silo(silo_id, tenant_id, now);
        const Tenant fallback{.id = tenant_id,
                              .silo_id = silo_id,
                              .name = "default",
                              .description = fmt::format("Default tenant for silo {}", silo.name),
                              .created_at = now};
        // Both rows are tested before the first put, so a refusal of the tenant cannot come after
        // the silo has been written.
        TRY(tenancy.silos.check_put(silo_id, silo));
        TRY(tenancy.tenants.check_put(tenant_id, fallback));
        TRY(tenancy.silos.put(silo_id, silo));
        // The limits are worked out from the settings as read inside this change and stamped with
        // the same time as the silo and its tenant.
        TRY(inner.ledger->silo_limits.put(silo_id, new_silo_limits(inner, silo_id, now)));
        // Goes through the same helper as the other tenant creates, so the default tenant also
        // gets its usage row.
        TRY(file_tenant(inner, fallback));
        return silo;
      });
}

// Fields left out of the update keep their values, and the name is checked only when one is given.
// An update with neither field returns the silo unchanged.
Result<Silo> MemTenancy::update_silo(const Uuid& id, SiloUpdate update) {
  return frame_.change(
      writes("update_silo"),
      [&]() -> Result<> { return update.name ? check_silo_name(*update.name) : Result<>{}; },
      [&](Inner& inner) -> Result<Silo> {
        auto& silos = inner.tenancy->silos;
        // An unknown id ends here, which also makes the unchecked dereference of the final lookup
        // valid.
        TRY(stored(silos, id));
        TRY(silos.modify(id, [&](Silo& silo) {
          if (update.name) silo.name = *update.name;
          if (update.description) silo.description = *update.description;
        }));
        // Read again after the change, so the caller receives the row as it is now stored.
        return *silos.find(id);
      });
}

Result<std::vector<Silo>> MemTenancy::list_silos() {
  return frame_.look(reads("list_silos"), [](const Inner& inner) -> Result<std::vector<Silo>> {
    std::vector<Silo> silos;
    silos.reserve(inner.tenancy->silos.size());
    for (const auto& [id, silo] : inner.tenancy->silos) silos.push_back(silo);
    // Sorted by name for the caller. The sort is stable, so silos that compare equal keep the
    // order in which the table gave them.
    std::ranges::stable_sort(silos, {}, &Silo::name);
    return silos;
  });
}

Result<Silo> MemTenancy::get_silo(const Uuid& id) {
  return frame_.look(reads("get_silo"), [&](const Inner& inner) -> Result<Silo> {
    return *TRY(stored(inner.tenancy->silos, id));
  });
}

Result<SiloImageSettings> MemTenancy::get_silo_image_settings(const Uuid& silo_id) {
  return frame_.look(reads("get_silo_image_settings"),
                     [&](const Inner& inner) -> Result<SiloImageSettings> {
                       // No row means default settings and not an error. The silo itself is not
                       // looked up, so an unknown id gets the defaults too.
                       const auto* settings = inner.tenancy->silo_image_settings.find(silo_id);
                       return settings ? *settings : SiloImageSettings{};
                     });
}

Result<> MemTenancy::put_silo_image_settings(const Uuid& silo_id, SiloImageSettings settings) {
  return frame_.change(writes("put_silo_image_settings"), [&](Inner& inner) -> Result<> {
    return inner.tenancy->silo_image_settings.put(silo_id, std::move(settings));
  });
}

Result<SiloProvisioningPolicy> MemTenancy::get_silo_provisioning_policy(const Uuid& silo_id) {
  return frame_.look(reads("get_silo_provisioning_policy"),
                     [&](const Inner& inner) -> Result<SiloProvisioningPolicy> {
                       const auto* policy = inner.tenancy->silo_provisioning_policy.find(silo_id);
                       return policy ? *policy : SiloProvisioningPolicy::default_policy();
                     });
}

// Returns the policy that was in force before the call, not the one just stored. For a silo's
// first put that is the default policy, the same answer the getter would have given.
Result<SiloProvisioningPolicy> MemTenancy::put_silo_provisioning_policy(
    const Uuid& silo_id, SiloProvisioningPolicy policy) {
  return frame_.change(
      writes("put_silo_provisioning_policy"), [&](Inner& inner) -> Result<SiloProvisioningPolicy> {
        auto& policies = inner.tenancy->silo_provisioning_policy;
        const auto* stored_policy = policies.find(silo_id);
        // Copied before the put, because the pointer refers to the very row that the put replaces.
        SiloProvisioningPolicy before =
            stored_policy ? *stored_policy : SiloProvisioningPolicy::default_policy();
        TRY(policies.put(silo_id, std::move(policy)));
        return before;
      });
}

}  // namespace corvel::store::mem
