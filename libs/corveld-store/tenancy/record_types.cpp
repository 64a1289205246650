/*
 * Lists the tenancy record types in one constant table, pairing some of them with a function that
 * builds a sample value. A sample sets the optionals, lists and union alternatives that a default
 * value would leave empty, and leaves other fields at their defaults. The table holds the
 * functions rather than their results, so a sample is built when its function is called, and those
 * using random ids differ from call to call. Samples show a record's shape and need not satisfy
 * its validation rules.
 */
#include "corveld-store/tenancy/record_types.hpp"

#include "corveld-store/tenancy/billing_catalog.hpp"
#include "corveld-store/tenancy/billing_connection.hpp"
#include "corveld-store/tenancy/provisioning.hpp"
#include "corveld-store/tenancy/signup.hpp"
#include "corveld-store/tenancy/silo.hpp"
#include "corveld-store/tenancy/ssh_key.hpp"
#include "corveld-store/tenancy/standing.hpp"
#include "corveld-store/tenancy/tenant.hpp"
#include "corveld-store/tenancy/users.hpp"

namespace corvel::store {

// Samples where a default value would leave a form unshown.

TenantStanding sample_standing() {
  // The time is fixed while the ids are random, so two samples never compare equal as a whole even
  // though their opening time is the same.
  auto standing = TenantStanding::default_for(Uuid::random(), Time::from_unix(1'767'225'600));
  standing.updated_by = StandingActor::Operator{Uuid::random()};
  // `linked_at` is copied from the standing built above, so that value must exist first. The claim
  // is filled in as well, so the nested record inside the binding is shown and not just the
  // binding.
  standing.billing = BillingBinding{.provider_customer_id = "cus_1",
                                    .linked_at = standing.updated_at,
                                    .checkout_session_id = "cs_1",
                                    .checkout_claim = CheckoutClaim{Uuid::random(), {}}};
  return standing;
}

// Uses two different issuer alternatives, one for issuing and one for revoking. `sample_session`
// supplies the third, `Unknown`, so the samples together show every form of `InviteIssuer`.
SignupInvite sample_invite() {
  return {.issued_by = InviteIssuer::Tenant{Uuid::random(), Uuid::random()},
          .revoked_by = InviteIssuer::Operator{Uuid::random()}};
}

// `Provisioning` is chosen because it carries the most: a tenant id and a saga id, where
// `Provisioned` has one id and `Pending` none.
SignupSession sample_session() {
  return {.referred_by = InviteIssuer::Unknown{},
          .completion = SignupCompletionState::Provisioning{Uuid::random(), Uuid::random()}};
}

// Picks the user scope, so the sample shows a scope that carries an id.
SshKey sample_ssh_key() {
  return {.scope = SshKeyScope::User{Uuid::random()}};
}

// The keys refer to one another: the product names the metric "vcpu", and the price names the
// product "compute". Change a key in all its places to keep the sample consistent.
BillingCatalogManifest sample_manifest() {
  return {.metrics = {{.key = "vcpu", .dimension = BillingMeteringDimension::DiskGibHours}},
          .products = {{.key = "compute", .metric = "vcpu"}},
          .plan = {.subscription_defaults = BillingCatalogSubscriptionDefaults{true},
                   .prices = {{"compute", "0.0125"}}}};
}

// Each list gets one entry, under the same keys as `sample_manifest`, with the bound value left at
// its default.
BillingCatalogState sample_catalog_state() {
  return {.binding =
              BillingCatalogBinding{.metrics = {{"vcpu", {}}}, .products = {{"compute", {}}}}};
}

// Fills `last_test`, which is empty by default, with a status other than the default `Unknown`.
// The connection keeps its own defaults: disabled, at generation 1.
BillingConnection sample_connection() {
  return {.last_test = BillingConnectionTest{.status = BillingTestStatus::RateLimited}};
}

// The result of `create` is dereferenced without a test, which depends on the literal not being
// blank. A blank key would be refused and leave no value to read.
ResolvedBillingConnection sample_resolved() {
  return {.credential = {*BillingSecret::create("sk_test")}};
}

// Sets the federated identity and gives two capabilities, so the list is shown with more than one
// element.
User sample_user() {
  return {.federated = Federation{"https://idp", "alice"},
          .capabilities = {Capability::StorageAdmin, Capability::SystemRead}};
}

TenantInvitation sample_invitation() {
  return {.roles = {TenantRole::BillingViewer, TenantRole::Admin}};
}

// Only one of the two optional disk rates is set, so a present and an absent rate appear side by
// side. The required rates stay empty, which `SiloRateCard::validate` refuses, so this sample does
// not suit code that validates first. The sizing form and the free-form limits keep the policy's
// defaults.
SiloProvisioningPolicy sample_policy() {
  return {
      .rate_card = SiloRateCard{.currency = "EUR", .replicated_standard_disk_gib_per_hour = "0.1"},
      .storage_classes = {.enabled = {StorageClass::Local, StorageClass::ReplicatedStandard}}};
}

// The array is static, so the returned span stays valid after the call. It is also a compile-time
// constant: samples are passed as template arguments and are not run while the table is built.
// `FreeFormLimits` borrows the product default as its sample, because a default-constructed one
// has no tiers. Union alternatives such as `InviteIssuer::Tenant` have no line of their own.
std::span<const RecordType> tenancy_record_types() {
  // One line a type, in name order.
  // clang-format off
  static constexpr RecordType types[] = {
      listed<AdmissionProof>("AdmissionProof"),
      listed<AdmissionRequirement>("AdmissionRequirement"),
      listed<ApiKey>("ApiKey"),
      listed<ApiKeyScope>("ApiKeyScope"),
      listed<ApiKeyView>("ApiKeyView"),
      listed<BillingBackend>("BillingBackend"),
      listed<BillingBinding>("BillingBinding"),
      listed<BillingCatalogBinding>("BillingCatalogBinding"),
      listed<BillingCatalogManifest, sample_manifest>("BillingCatalogManifest"),
      listed<BillingCatalogMetricBinding>("BillingCatalogMetricBinding"),
      listed<BillingCatalogMetricManifest>("BillingCatalogMetricManifest"),
      listed<BillingCatalogPlanBinding>("BillingCatalogPlanBinding"),
      listed<BillingCatalogPlanManifest>("BillingCatalogPlanManifest"),
      listed<BillingCatalogPlanStatus>("BillingCatalogPlanStatus"),
      listed<BillingCatalogPriceManifest>("BillingCatalogPriceManifest"),
      listed<BillingCatalogProductFamilyManifest>("BillingCatalogProductFamilyManifest"),
      listed<BillingCatalogProductManifest>("BillingCatalogProductManifest"),
      listed<BillingCatalogResourceBinding>("BillingCatalogResourceBinding"),
      listed<BillingCatalogState, sample_catalog_state>("BillingCatalogState"),
      listed<BillingCatalogSubscriptionDefaults>("BillingCatalogSubscriptionDefaults"),
      listed<BillingCatalogSyncAttempt>("BillingCatalogSyncAttempt"),
      listed<BillingConnection, sample_connection>("BillingConnection"),
      listed<BillingConnectionTest>("BillingConnectionTest"),
      listed<BillingCredential>("BillingCredential"),
      listed<BillingMeteringDimension>("BillingMeteringDimension"),
      listed<BillingProviderStateReset>("BillingProviderStateReset"),
      listed<BillingTestStatus>("BillingTestStatus"),
      listed<Capability>("Capability"),
      listed<ChallengeMode>("ChallengeMode"),
      listed<CheckoutClaim>("CheckoutClaim"),
      listed<Federation>("Federation"),
      listed<FreeFormLimits, default_free_form_limits>("FreeFormLimits"),
      listed<IdpConfig>("IdpConfig"),
      listed<IdpConfigView>("IdpConfigView"),
      listed<InviteIssuer>("InviteIssuer"),
      listed<MemberRowOutcome>("MemberRowOutcome"),
      listed<NewProject>("NewProject"),
      listed<NewSignupRequest>("NewSignupRequest"),
      listed<NewSilo>("NewSilo"),
      listed<NewSiloTenantUser>("NewSiloTenantUser"),
      listed<NewSshKey>("NewSshKey"),
      listed<NewTenant>("NewTenant"),
      listed<Project>("Project"),
      listed<ResolvedBillingConnection, sample_resolved>("ResolvedBillingConnection"),
      listed<SignupCompletionState>("SignupCompletionState"),
      listed<SignupInvite, sample_invite>("SignupInvite"),
      listed<SignupRequest>("SignupRequest"),
      listed<SignupSession, sample_session>("SignupSession"),
      listed<Silo>("Silo"),
      listed<SiloImageSettings>("SiloImageSettings"),
      listed<SiloIssuerBinding>("SiloIssuerBinding"),
      listed<SiloProvisioningPolicy, sample_policy>("SiloProvisioningPolicy"),
      listed<SiloRateCard>("SiloRateCard"),
      listed<SiloSignupPolicy>("SiloSignupPolicy"),
      listed<SiloUpdate>("SiloUpdate"),
      listed<SolvedChallenge>("SolvedChallenge"),
      listed<SshKey, sample_ssh_key>("SshKey"),
      listed<SshKeyScope>("SshKeyScope"),
      listed<StandingActor>("StandingActor"),
      listed<StandingStatus>("StandingStatus"),
      listed<Tenant>("Tenant"),
      listed<TenantInstanceProjection>("TenantInstanceProjection"),
      listed<TenantInvitation, sample_invitation>("TenantInvitation"),
      listed<TenantOnboardingProfile>("TenantOnboardingProfile"),
      listed<TenantRole>("TenantRole"),
      listed<TenantStanding, sample_standing>("TenantStanding"),
      listed<TenantUnlink>("TenantUnlink"),
      listed<TenantUpdate>("TenantUpdate"),
      listed<TrialPolicy>("TrialPolicy"),
      listed<User, sample_user>("User"),
      listed<UserView>("UserView"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
