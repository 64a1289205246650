/*
 * Keeps what a silo's billing delivery is set up with: tenant exemptions, the connection and its
 * credential, the catalog state and the export configuration. Exemptions and export configuration
 * sit in the ledger, the rest in the tenancy state, and each operation does its work inside a
 * single look or change of the frame. Connection and credential are stored apart under the same
 * silo id and joined when the connection is resolved. Operations on catalog state, export
 * configuration and provider bindings also replace the revision stamp, using a token drawn before
 * the change begins; exemption and connection edits draw no such token.
 */
#include "corveld-store/mem/billing/billing.hpp"
#include "corveld-store/mem/file_audit.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/billing_revision.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {

Result<std::optional<BillingExemption>> MemBilling::get_billing_exemption(const Uuid& silo_id,
                                                                          const Uuid& tenant_id) {
  return frame_.look(reads("get_billing_exemption"),
                     [&](const Inner& inner) -> Result<std::optional<BillingExemption>> {
                       return copy_if_stored(inner.ledger->billing_exemption,
                                             std::pair{silo_id, tenant_id});
                     });
}

Result<std::optional<BillingExemption>> MemBilling::put_billing_exemption(
    BillingExemption exemption, AuditOutboxEntry audit) {
  return frame_.change(writes("put_billing_exemption"),
                       [&](Inner& inner) -> Result<std::optional<BillingExemption>> {
                         // Comes before any write, so an unknown tenant leaves neither an
                         // exemption nor an audit entry behind.
                         TRY(stored(inner.tenancy->tenants, exemption.tenant_id));
                         auto& exemptions = inner.ledger->billing_exemption;
                         // Copies both ids, because the exemption they come from is moved into the
                         // map under this very key.
                         const std::pair key{exemption.silo_id, exemption.tenant_id};
                         // Must be copied before the assignment below overwrites the entry, or the
                         // old exemption would be lost to the caller.
                         std::optional<BillingExemption> replaced = copy_if_stored(exemptions, key);
                         exemptions.insert_or_assign(key, std::move(exemption));
                         file_audit(inner, std::move(audit));
                         return replaced;
                       });
}

Result<std::vector<BillingExemption>> MemBilling::list_billing_exemptions(const Uuid& silo_id) {
  return frame_.look(reads("list_billing_exemptions"),
                     [&](const Inner& inner) -> Result<std::vector<BillingExemption>> {
                       const auto& exemptions = inner.ledger->billing_exemption;
                       std::vector<BillingExemption> found;
                       // The scan relies on the map being ordered by silo first and tenant second,
                       // which keeps a silo's exemptions side by side. It starts at the default
                       // Uuid, which has to sort no later than any tenant id for none to be
                       // skipped, and stops at the first entry of another silo.
                       for (auto at = exemptions.lower_bound({silo_id, Uuid{}});
                            at != exemptions.end() && at->first.first == silo_id; ++at) {
                         found.push_back(at->second);
                       }
                       return found;
                     });
}

Result<std::optional<BillingExemption>> MemBilling::delete_billing_exemption(
    const Uuid& silo_id, const Uuid& tenant_id, AuditOutboxEntry audit) {
  return frame_.change(writes("delete_billing_exemption"),
                       [&](Inner& inner) -> Result<std::optional<BillingExemption>> {
                         auto& exemptions = inner.ledger->billing_exemption;
                         const auto found = exemptions.find({silo_id, tenant_id});
                         // Leaves before the audit entry is filed, so deleting the same exemption
                         // twice records one removal, not two.
                         if (found == exemptions.end()) return std::nullopt;
                         // Moved out first, because the erase destroys the element that `found`
                         // refers to.
                         BillingExemption removed = std::move(found->second);
                         exemptions.erase(found);
                         file_audit(inner, std::move(audit));
                         return removed;
                       });
}

Result<std::optional<BillingConnection>> MemBilling::get_billing_connection(const Uuid& silo_id) {
  return frame_.look(reads("get_billing_connection"),
                     [&](const Inner& inner) -> Result<std::optional<BillingConnection>> {
                       return copy_if_stored(inner.tenancy->billing_connections, silo_id);
                     });
}

Result<BillingConnection> MemBilling::patch_billing_connection(const Uuid& silo_id,
                                                               std::optional<std::string> endpoint,
                                                               std::optional<BillingSecret> api_key,
                                                               Time now) {
  // Needs only the arguments, so it is handed to the frame apart from the body. It looks at
  // presence alone: an endpoint given as an empty string still counts as a change here.
  const auto some_change = [&]() -> Result<> {
    if (!endpoint && !api_key) return conflict("billing connection update is empty");
    return {};
  };
  return frame_.change(
      writes("patch_billing_connection"), some_change,
      [&](Inner& inner) -> Result<BillingConnection> {
        TenancyArea& tenancy = *inner.tenancy;
        // The current connection, or null when there is none, goes in, and `patched` stays a
        // separate value until it is put below. A refusal therefore leaves before the credential
        // or the connection is written. The function learns only whether a key was given, not the
        // key itself.
        BillingConnection patched = TRY(patch_connection(tenancy.billing_connections.find(silo_id),
                                                         endpoint, api_key.has_value(), now));
        // Without a key in the patch the stored credential stays as it is, so the endpoint can be
        // changed alone.
        if (api_key) {
          TRY(tenancy.billing_credentials.put(silo_id, BillingCredential{std::move(*api_key)}));
        }
        TRY(tenancy.billing_connections.put(silo_id, patched));
        return patched;
      });
}

Result<std::optional<ResolvedBillingConnection>> MemBilling::resolve_billing_connection(
    const Uuid& silo_id) {
  return frame_.look(
      reads("resolve_billing_connection"),
      [&](const Inner& inner) -> Result<std::optional<ResolvedBillingConnection>> {
        const BillingConnection* connection = inner.tenancy->billing_connections.find(silo_id);
        if (!connection) return std::nullopt;
        const BillingCredential* credential = inner.tenancy->billing_credentials.find(silo_id);
        // A missing connection is an ordinary answer, but one without its key cannot be used for
        // delivery, so it is reported as a conflict and not as an empty result.
        if (!credential) return conflict("billing connection has no credential");
        return ResolvedBillingConnection{*connection, *credential};
      });
}

Result<BillingConnection> MemBilling::set_billing_connection_enabled(const Uuid& silo_id,
                                                                     bool enabled, Time now) {
  return frame_.change(writes("set_billing_connection_enabled"),
                       [&](Inner& inner) -> Result<BillingConnection> {
                         auto& connections = inner.tenancy->billing_connections.in_place();
                         // The row is edited through this pointer with no put afterwards, so the
                         // pointer has to refer to the stored row and not to a copy.
                         BillingConnection* connection = TRY(stored(connections, silo_id));
                         // The configuration generation stays as it is, so a connection test that
                         // is under way across the switch can still be recorded.
                         connection->enabled = enabled;
                         connection->updated_at = now;
                         return *connection;
                       });
}

Result<bool> MemBilling::record_billing_connection_test(const Uuid& silo_id,
                                                        BillingConnectionTest test) {
  return frame_.change(writes("record_billing_connection_test"), [&](Inner& inner) -> Result<bool> {
    auto& connections = inner.tenancy->billing_connections.in_place();
    BillingConnection* connection = TRY(stored(connections, silo_id));
    // A result for another generation says nothing about the present configuration. If a test of
    // generation 3 arrives when the connection is at 4, the call gives false and last_test keeps
    // its earlier value.
    if (test.configuration_generation != connection->configuration_generation) return false;
    connection->last_test = test;
    return true;
  });
}

Result<BillingProviderStateReset> MemBilling::reset_billing_provider_state(const Uuid& silo_id,
                                                                           bool force,
                                                                           StandingActor actor,
                                                                           Time now) {
  const Uuid token = frame_.random_uuid();
  return frame_.change(
      {writes("reset_billing_provider_state"), revision_stamp_may_change},
      [&](Inner& inner) -> Result<BillingProviderStateReset> {
        // Every call that gets the lock moves the stamp, refused or not.
        replace_revision_stamp(inner, token);
        TenancyArea& tenancy = *inner.tenancy;
        TRY(stored(tenancy.silos, silo_id));
        // The bound tenants are only collected here and edited at the end, so a refusal below
        // leaves each standing as it was.
        std::vector<Uuid> bound;
        for (const auto& [id, tenant] : tenancy.tenants) {
          // A tenant may have no standing at all, so the pointer is tested before its billing
          // part.
          const TenantStanding* standing = tenancy.tenant_standings.find(id);
          if (tenant.silo_id == silo_id && standing && standing->billing) bound.push_back(id);
        }
        // The report is filled in before anything is cleared, since the count and the manifest
        // digest cannot be read back afterwards.
        BillingProviderStateReset reset{.tenant_bindings_cleared = bound.size()};
        if (const BillingCatalogState* catalog = tenancy.billing_catalog_state.find(silo_id)) {
          reset.catalog_cleared = true;
          if (catalog->binding) reset.previous_manifest_digest = catalog->binding->manifest_digest;
        }
        // With no catalog and no bound tenants the call succeeds before the enabled checks, so
        // `force` matters only when there is something to clear.
        if (!reset.catalog_cleared && bound.empty()) return reset;
        // Both switches must be off: a disabled connection with an enabled export configuration is
        // still refused. A missing connection or configuration counts as disabled. A refusal here
        // comes before the catalog or a standing is touched.
        if (!force) {
          const BillingConnection* connection = tenancy.billing_connections.find(silo_id);
          if (connection && connection->enabled) {
            return conflict("billing delivery is enabled; disable it or retry with force");
          }
          const BillingExportConfig* config = inner.ledger->billing_export_config.find(silo_id);
          if (config && config->enabled) {
            return conflict(
                "billing export finalization is enabled; disable it or retry with force");
          }
        }
        // Also reached when only tenants are bound, so there may be no catalog state to erase.
        tenancy.billing_catalog_state.erase(silo_id);
        for (const Uuid& id : bound) {
          // Dereferencing is sound because each id in `bound` was found with a standing earlier in
          // this same body, and nothing in between removes one.
          TRY(tenancy.tenant_standings.put(
              id, forget_billing(*tenancy.tenant_standings.find(id), actor, now)));
        }
        return reset;
      });
}

Result<std::optional<BillingCatalogState>> MemBilling::get_billing_catalog_state(
    const Uuid& silo_id) {
  return frame_.look(reads("get_billing_catalog_state"),
                     [&](const Inner& inner) -> Result<std::optional<BillingCatalogState>> {
                       return copy_if_stored(inner.tenancy->billing_catalog_state, silo_id);
                     });
}

Result<> MemBilling::put_billing_catalog_state(const Uuid& silo_id, BillingCatalogState state) {
  const Uuid token = frame_.random_uuid();
  return frame_.change(writes("put_billing_catalog_state"), [&](Inner& inner) -> Result<> {
    // Nothing compares the new state with the stored one, so putting an identical state replaces
    // the stamp too.
    replace_revision_stamp(inner, token);
    return inner.tenancy->billing_catalog_state.put(silo_id, std::move(state));
  });
}

Result<std::optional<BillingExportConfig>> MemBilling::get_billing_export_config(
    const Uuid& silo_id) {
  return frame_.look(reads("get_billing_export_config"),
                     [&](const Inner& inner) -> Result<std::optional<BillingExportConfig>> {
                       return copy_if_stored(inner.ledger->billing_export_config, silo_id);
                     });
}

Result<> MemBilling::put_billing_export_config(BillingExportConfig config) {
  const Uuid token = frame_.random_uuid();
  return frame_.change(writes("put_billing_export_config"), [&](Inner& inner) -> Result<> {
    replace_revision_stamp(inner, token);
    // Copied out first, because the configuration that holds the id is moved in the next
    // statement.
    const Uuid silo_id = config.silo_id;
    return inner.ledger->billing_export_config.put(silo_id, std::move(config));
  });
}

Result<BillingExportConfig> MemBilling::set_billing_incomplete_policy(
    const Uuid& silo_id, IncompleteBillingPolicy policy, Time now) {
  const Uuid token = frame_.random_uuid();
  // The policy is validated on its own, without looking at stored state, so that check is kept
  // apart from the body.
  return frame_.change(
      writes("set_billing_incomplete_policy"), [&]() { return policy.validate(); },
      [&](Inner& inner) -> Result<BillingExportConfig> {
        auto& configs = inner.ledger->billing_export_config.in_place();
        BillingExportConfig* config = TRY(stored(configs, silo_id));
        config->incomplete_policy = std::move(policy);
        config->updated_at = now;
        // Comes after the lookup, so a silo without a configuration leaves the stamp alone.
        replace_revision_stamp(inner, token);
        return *config;
      });
}

}  // namespace corvel::store::mem
