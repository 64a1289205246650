// Silos, tenants and projects, and what is kept beside them: a silo's image-import settings and
// provisioning policy, a tenant's standing with its billing binding, its onboarding profile. A
// silo comes with its default tenant and its built-in limits; a project is created only once the
// tenant's limits admit it. Every record handed out is a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/control/audit_outbox.hpp"
#include "corveld-store/ledger/standing_change.hpp"
#include "corveld-store/tenancy/provisioning.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/standing.hpp"
#include "corveld-store/tenancy/tenant.hpp"

namespace corvel::store {

/// What a tenant created with its standing starts with.
struct InitialStanding {
  StandingStatus status = StandingStatus::Active;
  AdmissionRequirement admission = AdmissionRequirement::EmailOnly;
  std::vector<AdmissionProof> satisfied;  ///< replaces the default's proof
  std::optional<std::string> reason;
  std::optional<Time> expires_at;
  StandingActor updated_by;
};

class TenancyStore {
 public:
  virtual ~TenancyStore();

  /// A silo with its default tenant "default", the tenant's usage row and the silo's built-in
  /// limits, in one step. Refused for a malformed or taken name.
  virtual Result<Silo> create_silo(NewSilo silo) = 0;

  /// Renames or re-describes a silo; the default tenant keeps its name and description.
  virtual Result<Silo> update_silo(const Uuid& id, SiloUpdate update) = 0;

  /// Every silo, in byte order of the name.
  virtual Result<std::vector<Silo>> list_silos() = 0;

  virtual Result<Silo> get_silo(const Uuid& id) = 0;

  /// The stored settings, or the defaults for a silo that has none (whether it exists or not).
  virtual Result<SiloImageSettings> get_silo_image_settings(const Uuid& silo_id) = 0;

  /// Replaces the silo's settings whole; neither the silo nor the settings are checked.
  virtual Result<> put_silo_image_settings(const Uuid& silo_id, SiloImageSettings settings) = 0;

  /// The stored policy, or the default policy for a silo that has none.
  virtual Result<SiloProvisioningPolicy> get_silo_provisioning_policy(const Uuid& silo_id) = 0;

  /// Stores the policy as given and answers the one in force before it.
  virtual Result<SiloProvisioningPolicy> put_silo_provisioning_policy(
      const Uuid& silo_id, SiloProvisioningPolicy policy) = 0;

  /// A tenant under a fresh random id, with no storage binding and no stored standing.
  virtual Result<Tenant> create_tenant(const Uuid& silo_id, NewTenant tenant) = 0;

  /// A tenant under the caller's id together with its standing (epoch 1) and the caller's audit
  /// entry, so that no reader sees it without its standing.
  virtual Result<std::pair<Tenant, TenantStanding>> create_tenant_with_standing(
      const Uuid& silo_id, const Uuid& tenant_id, NewTenant tenant, InitialStanding standing,
      AuditOutboxEntry audit) = 0;

  /// A tenant under the caller's id with its storage workspace binding, as given.
  virtual Result<Tenant> create_tenant_with_binding(
      const Uuid& silo_id, const Uuid& tenant_id, NewTenant tenant,
      const std::optional<Uuid>& storage_workspace_id,
      const std::optional<Uuid>& storage_cluster_id) = 0;

  virtual Result<Tenant> get_tenant(const Uuid& id) = 0;

  /// Renames or re-describes a tenant within its silo.
  virtual Result<Tenant> update_tenant(const Uuid& id, TenantUpdate update) = 0;

  /// Removes the tenant with its name, usage row and limit override; refused while it has a
  /// project. Its other records (users, standing, bindings) stay.
  virtual Result<> delete_tenant(const Uuid& id) = 0;

  /// The stored standing, or what a tenant without one reads as (active, epoch 0) at this time.
  virtual Result<TenantStanding> get_tenant_standing(const Uuid& tenant_id) = 0;

  /// Sets the status directly, fenced by the billing epoch when one is expected, and files the
  /// audit entry with it. Answers the standing before and after.
  virtual Result<std::pair<TenantStanding, TenantStanding>> put_tenant_standing(
      const Uuid& tenant_id, StandingStatus status, AdmissionRequirement admission,
      std::optional<std::string> reason, std::optional<Time> expires_at, StandingActor actor,
      std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) = 0;

  /// Applies a billing-driven change (checkout and payment events), fenced and audited alike.
  virtual Result<TenantStanding> change_tenant_standing(
      const Uuid& tenant_id, const StandingChange& change,
      std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) = 0;

  /// Binds the tenant to a billing customer (once) and records its open checkout session,
  /// fenced by the billing epoch and audited alike.
  virtual Result<TenantStanding> set_tenant_billing_binding(
      const Uuid& tenant_id, std::optional<std::string> provider_customer_id,
      std::optional<std::string> checkout_session_id,
      std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) = 0;

  /// A project, once the tenant's `projects` limit admits it.
  virtual Result<Project> create_project(const Uuid& tenant_id, NewProject project) = 0;

  virtual Result<Project> get_project(const Uuid& id) = 0;

  /// Removes the project with its name, usage row and cap; refused while anything of the project
  /// remains.
  virtual Result<> delete_project(const Uuid& id) = 0;

  /// Stores the profile under its tenant, replacing an earlier one.
  virtual Result<TenantOnboardingProfile> put_tenant_onboarding_profile(
      TenantOnboardingProfile profile) = 0;

  virtual Result<TenantOnboardingProfile> get_tenant_onboarding_profile(const Uuid& tenant_id) = 0;

  /// The tenants whose stored standing is not active, in ascending id order after `after`, at
  /// most `limit` of them and never more than 10000.
  virtual Result<std::vector<Uuid>> list_tenants_needing_attention(const std::optional<Uuid>& after,
                                                                   uint64_t limit) = 0;

  /// This store keeps no address index to fill: 0, at once.
  virtual Result<uint64_t> backfill_tenant_address_index() = 0;

  // Listings by parent, and the record a member's removal leaves.

  /// The silo's tenants, in no order; not found for an unknown silo.
  virtual Result<std::vector<Tenant>> list_tenants_in_silo(const Uuid& silo_id) = 0;

  /// The tenant's projects, in no order; none for an unknown tenant.
  virtual Result<std::vector<Project>> list_projects_in_tenant(const Uuid& tenant_id) = 0;

  virtual Result<std::optional<TenantUnlink>> get_tenant_unlink(const Uuid& user_id) = 0;
};

}  // namespace corvel::store
