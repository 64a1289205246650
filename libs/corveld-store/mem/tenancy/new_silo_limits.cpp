/*
 * Builds a silo's limits row as a plain value and stores nothing; create_silo puts the result in
 * the ledger. It reads the settings through `inner`, so it has to be called from within a frame's
 * look or change.
 */
#include "corveld-store/mem/tenancy/new_silo_limits.hpp"

#include "corveld-store/mem/inner.hpp"
#include "corveld-store/mem/state/control.hpp"

namespace corvel::store::mem {

SiloLimits new_silo_limits(const Inner& inner, const Uuid& silo_id, Time now) {
  const Settings& settings = inner.control->settings;
  NewSiloLimits builtin = NewSiloLimits::builtin({.external_ips = std::nullopt,
                                                  .sandboxes = settings.sandbox_max_per_tenant,
                                                  .ssh_relays = settings.ssh_relay_max_per_tenant});
  return {.silo_id = silo_id,
          .trial = builtin.trial,
          .standard = builtin.standard,
          .default_project_cap = builtin.default_project_cap,
          .updated_at = now};
}

}  // namespace corvel::store::mem
