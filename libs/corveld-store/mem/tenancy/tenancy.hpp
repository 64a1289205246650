// Silos, tenants, standings and projects of the in-memory store. The bodies are split by subject:
// silos.cpp, tenants.cpp, standings.cpp, projects.cpp and onboarding.cpp.
#pragma once

#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

/// Files a new tenant under its name with a fresh, certified usage row (the usage row a
/// create makes replaces any row left under that id). Refused only when its name is taken.
Result<> file_tenant(Inner& inner, const Tenant& tenant);

// Answers the tenancy contract over a shared frame, for silos, the tenants in them and the
// projects in those. Each call is one look or one change on the frame, apart from a few that
// delegate or answer at once, and results are returned by value, so a caller holds copies and not
// views of the tables. Parents come first: a tenant needs its silo and a project needs its tenant.
// Deletes run the other way, as a tenant with projects is refused.
class MemTenancy final : public TenancyStore {
 public:
  explicit MemTenancy(Frame& frame) : frame_(frame) {}

  Result<Silo> create_silo(NewSilo silo) override;
  Result<Silo> update_silo(const Uuid& id, SiloUpdate update) override;
  Result<std::vector<Silo>> list_silos() override;
  Result<Silo> get_silo(const Uuid& id) override;
  Result<SiloImageSettings> get_silo_image_settings(const Uuid& silo_id) override;
  Result<> put_silo_image_settings(const Uuid& silo_id, SiloImageSettings settings) override;
  Result<SiloProvisioningPolicy> get_silo_provisioning_policy(const Uuid& silo_id) override;
  // The returned policy is the one being replaced, so a caller can report or restore it.
  Result<SiloProvisioningPolicy> put_silo_provisioning_policy(
      const Uuid& silo_id, SiloProvisioningPolicy policy) override;

  // The store draws the tenant's id here. The two creates below take it from the caller, who can
  // then know it before the call, and they refuse an id already in use.
  Result<Tenant> create_tenant(const Uuid& silo_id, NewTenant tenant) override;
  // Files the tenant, its first standing and the audit entry as one change, so no reader finds the
  // tenant between those steps.
  Result<std::pair<Tenant, TenantStanding>> create_tenant_with_standing(
      const Uuid& silo_id, const Uuid& tenant_id, NewTenant tenant, InitialStanding standing,
      AuditOutboxEntry audit) override;
  Result<Tenant> create_tenant_with_binding(const Uuid& silo_id, const Uuid& tenant_id,
                                            NewTenant tenant,
                                            const std::optional<Uuid>& storage_workspace_id,
                                            const std::optional<Uuid>& storage_cluster_id) override;
  Result<Tenant> get_tenant(const Uuid& id) override;
  Result<Tenant> update_tenant(const Uuid& id, TenantUpdate update) override;
  Result<> delete_tenant(const Uuid& id) override;

  Result<TenantStanding> get_tenant_standing(const Uuid& tenant_id) override;
  // The pair is the standing before and the standing after, in that order.
  Result<std::pair<TenantStanding, TenantStanding>> put_tenant_standing(
      const Uuid& tenant_id, StandingStatus status, AdmissionRequirement admission,
      std::optional<std::string> reason, std::optional<Time> expires_at, StandingActor actor,
      std::optional<uint64_t> expected_billing_epoch, AuditOutboxEntry audit) override;
  // Unlike put_tenant_standing, this can refuse a change that does not suit the current standing,
  // and it returns only the new one.
  Result<TenantStanding> change_tenant_standing(const Uuid& tenant_id, const StandingChange& change,
                                                std::optional<uint64_t> expected_billing_epoch,
                                                AuditOutboxEntry audit) override;
  Result<TenantStanding> set_tenant_billing_binding(const Uuid& tenant_id,
                                                    std::optional<std::string> provider_customer_id,
                                                    std::optional<std::string> checkout_session_id,
                                                    std::optional<uint64_t> expected_billing_epoch,
                                                    AuditOutboxEntry audit) override;

  Result<Project> create_project(const Uuid& tenant_id, NewProject project) override;
  Result<Project> get_project(const Uuid& id) override;
  // Refused while the project still holds records; the error names the first kind found.
  Result<> delete_project(const Uuid& id) override;

  Result<TenantOnboardingProfile> put_tenant_onboarding_profile(
      TenantOnboardingProfile profile) override;
  Result<TenantOnboardingProfile> get_tenant_onboarding_profile(const Uuid& tenant_id) override;
  // Ids come in ascending order, strictly after the cursor. An empty page means there are no more,
  // unless the limit was 0.
  Result<std::vector<Uuid>> list_tenants_needing_attention(const std::optional<Uuid>& after,
                                                           uint64_t limit) override;
  Result<uint64_t> backfill_tenant_address_index() override;

  // Listings by parent, and the record a member's removal leaves (tenancy_listings.cpp).
  Result<std::vector<Tenant>> list_tenants_in_silo(const Uuid& silo_id) override;
  // An unknown tenant gives an empty list, while list_tenants_in_silo fails for an unknown silo.
  Result<std::vector<Project>> list_projects_in_tenant(const Uuid& tenant_id) override;
  Result<std::optional<TenantUnlink>> get_tenant_unlink(const Uuid& user_id) override;

 private:
  // Borrowed and not owned: the frame has to outlive the store, including one handed out by
  // make_tenancy_store.
  Frame& frame_;
};

}  // namespace corvel::store::mem
