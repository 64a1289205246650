/*
 * Runs a table of calls that the tenancy and limits operations turn down, together with a few that
 * succeed without writing, and checks the text of each answer. The setup first builds a small
 * world on one store: a silo with limits and one without, and tenants that are standard, on trial,
 * pending or in the silo without limits. Each table entry then holds a call to be made later and
 * the text it must give. All entries share that store, so one that did change the state could
 * alter the answers of those after it.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
#include "corveld-store/mem/state/ledger.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Goes through validate because the patch operations take only validated mutations; a mutation
// that does not validate fails here and not inside a case.
ValidLimitsMutation setting(Dimension dimension, Limit limit) {
  LimitsMutation mutation;
  mutation.set.set(dimension, limit);
  return LimitsMutation::validate(std::move(mutation)).value();
}

// Every refusal of the tenancy and limits operations, each followed by a comparison of the whole
// state with the copy taken before it (and, in the checked mode, by the frame's own).
TEST(TenancyRefusals, LeaveTheStateAsItWas) {
  // The clock comes first because the store's constructor takes it, and the two references below
  // are bound to the store.
  ManualClock clock{Time::from_unix(1'700'000'000)};
  MemStore store{clock, random_bytes, {.checked = true}};
  TenancyStore& tenancy = store.tenancy();
  LimitsStore& limits = store.limits();

  const Silo silo = tenancy.create_silo({.name = "s"}).value();
  const Silo bare = tenancy.create_silo({.name = "bare"}).value();
  // Erased directly because create_silo gives a silo its limits. Creating a tenant in this silo
  // still works afterwards; creating a project there, or reading the limits, is what fails.
  store.seed([&](Inner& inner) { inner.ledger->silo_limits.erase(bare.id); });
  const Tenant tenant = tenancy.create_tenant(silo.id, {.name = "t"}).value();
  const Tenant unlimited = tenancy.create_tenant(bare.id, {.name = "u"}).value();
  const Project project = tenancy.create_project(tenant.id, {.name = "p"}).value();
  const Uuid trial_id = Uuid::parse("7a000000-0000-4000-8000-000000000001").value();
  const Uuid pending_id = Uuid::parse("7a000000-0000-4000-8000-000000000002").value();
  // Names no record at any point. One case offers it as the id of a new tenant, but that call is
  // refused for its name, so it stays unknown to the cases after it.
  const Uuid nobody = Uuid::parse("00000000-0000-4000-8000-0000000000ff").value();
  const AuditOutboxEntry audit{.id = nobody, .payload = {}};
  // Starts at billing epoch 1, because the standing is given at creation.
  tenancy
      .create_tenant_with_standing(silo.id, trial_id, {.name = "trial"},
                                   {.status = StandingStatus::Trial}, audit)
      .value();
  // A pending tenant exists and can be read but may not provision, which the project creation case
  // for it relies on.
  tenancy
      .create_tenant_with_standing(silo.id, pending_id, {.name = "pending"},
                                   {.status = StandingStatus::Pending}, audit)
      .value();
  // Uses up the trial plan's single project, so a second one fails as 1 in use plus 1 requested
  // against a limit of 1.
  tenancy.create_project(trial_id, {.name = "one"}).value();
  // Moves the trial tenant's epoch from 1 to 2, which makes 1 the stale value in the cases below.
  // It records a customer but no checkout session.
  tenancy.set_tenant_billing_binding(trial_id, "cus_A", std::nullopt, std::nullopt, audit).value();

  const std::string taken_tenant =
      fmt::format("conflict: tenant with name \"t\" already exists in silo {}", silo.id);
  // Shared by the cases that pass epoch 1 for the trial tenant; it depends on exactly two writes
  // to that standing in the setup.
  const std::string moved_on =
      fmt::format("conflict: tenant {} standing moved on: billing epoch is 2, not 1", trial_id);
  const std::string no_limits = fmt::format("limits for silo {} are not configured", bare.id);
  const std::string not_found = "not found";

  // Holds the call as a function so that it runs inside the comparison of states and not while the
  // table is built.
  struct Case {
    std::string operation;
    std::function<std::string()> run;
    std::string want;
  };
  // The calls capture the setup by reference, so the table has to stay in the same scope. Several
  // entries pair an unknown parent with a bad name to pin that the name is checked first: the same
  // parent with a good name gives "not found".
  const std::vector<Case> cases{
      {"create_silo", [&] { return store_text(tenancy.create_silo({.name = " s"})); },
       "conflict: silo has leading or trailing whitespace"},
      {"create_silo", [&] { return store_text(tenancy.create_silo({.name = "s"})); },
       "conflict: silo with name \"s\" already exists"},
      {"update_silo", [&] { return store_text(tenancy.update_silo(nobody, {.name = "x"})); },
       not_found},
      {"update_silo", [&] { return store_text(tenancy.update_silo(nobody, {.name = "a\tb"})); },
       "conflict: silo contains control byte 0x09"},
      {"update_silo",
       [&] { return store_text(tenancy.update_silo(bare.id, {.name = "s", .description = "d"})); },
       "conflict: silo with name \"s\" already exists"},
      {"get_silo", [&] { return store_text(tenancy.get_silo(nobody)); }, not_found},
      {"create_tenant", [&] { return store_text(tenancy.create_tenant(nobody, {.name = "a/b"})); },
       "conflict: tenant contains '/' which is reserved for key separators"},
      {"create_tenant", [&] { return store_text(tenancy.create_tenant(nobody, {.name = "x"})); },
       not_found},
      {"create_tenant", [&] { return store_text(tenancy.create_tenant(silo.id, {.name = "t"})); },
       taken_tenant},
      {"create_tenant_with_standing",
       [&] {
         // The name is free and the id belongs to an existing tenant, so only the id can be at
         // fault.
         return store_text(
             tenancy.create_tenant_with_standing(silo.id, tenant.id, {.name = "x"}, {}, audit));
       },
       fmt::format("conflict: tenant {} already exists", tenant.id)},
      {"create_tenant_with_binding",
       [&] {
         // The reverse of the case above: the id is free and the name is taken.
         return store_text(tenancy.create_tenant_with_binding(silo.id, nobody, {.name = "t"},
                                                              std::nullopt, std::nullopt));
       },
       taken_tenant},
      {"get_tenant", [&] { return store_text(tenancy.get_tenant(nobody)); }, not_found},
      {"update_tenant",
       [&] {
         // The description is sent along to show that a refused rename does not store it.
         return store_text(tenancy.update_tenant(trial_id, {.name = "t", .description = "d"}));
       },
       taken_tenant},
      {"delete_tenant", [&] { return store_text(tenancy.delete_tenant(tenant.id)); },
       fmt::format("conflict: tenant {} still has projects; delete them first", tenant.id)},
      {"delete_tenant", [&] { return store_text(tenancy.delete_tenant(nobody)); }, not_found},
      {"get_tenant_standing", [&] { return store_text(tenancy.get_tenant_standing(nobody)); },
       not_found},
      {"put_tenant_standing",
       [&] {
         // The 1 is the expected epoch, one behind the stored 2.
         return store_text(tenancy.put_tenant_standing(
             trial_id, StandingStatus::Active, AdmissionRequirement::EmailOnly, std::nullopt,
             std::nullopt, StandingActor::System{}, 1, audit));
       },
       moved_on},
      {"change_tenant_standing",
       [&] {
         // The tenant has a customer but no open session, so "cs_1" cannot match. This differs
         // from a tenant without any binding, which is refused with another text.
         return store_text(tenancy.change_tenant_standing(
             trial_id, {StandingChange::CreditCheckout{"cs_1"}}, std::nullopt, audit));
       },
       fmt::format("conflict: tenant {} standing change refused: the checkout session moved",
                   trial_id)},
      {"change_tenant_standing",
       [&] {
         // An unknown tenant is reported before anything is said about its billing.
         return store_text(tenancy.change_tenant_standing(
             nobody, {StandingChange::CreditCheckout{"cs_1"}}, std::nullopt, audit));
       },
       not_found},
      {"set_tenant_billing_binding",
       [&] {
         // No epoch is passed, so the refusal comes from the different customer and not from the
         // fence.
         return store_text(tenancy.set_tenant_billing_binding(trial_id, "cus_B", std::nullopt,
                                                              std::nullopt, audit));
       },
       fmt::format("conflict: tenant {} is already linked to billing customer cus_A, refusing to "
                   "rebind to cus_B",
                   trial_id)},
      {"set_tenant_billing_binding",
       [&] {
         // A customer is already on record, so a session alone would be acceptable; the stale
         // epoch is what stops it.
         return store_text(
             tenancy.set_tenant_billing_binding(trial_id, std::nullopt, "cs_1", 1, audit));
       },
       moved_on},
      {"create_project",
       [&] { return store_text(tenancy.create_project(nobody, {.name = std::string(64, 'p')})); },
       "conflict: project exceeds 63 bytes (64 given)"},
      {"create_project", [&] { return store_text(tenancy.create_project(nobody, {.name = "p"})); },
       not_found},
      {"create_project",
       [&] { return store_text(tenancy.create_project(tenant.id, {.name = "p"})); },
       fmt::format("conflict: project with name \"p\" already exists in tenant {}", tenant.id)},
      {"create_project",
       [&] { return store_text(tenancy.create_project(trial_id, {.name = "two"})); },
       "projects limit exceeded (TrialPlan): 1 in use plus 1 requested exceeds 1"},
      {"create_project",
       [&] { return store_text(tenancy.create_project(pending_id, {.name = "one"})); },
       fmt::format("tenant {} may not provision", pending_id)},
      {"create_project",
       [&] { return store_text(tenancy.create_project(unlimited.id, {.name = "one"})); },
       no_limits},
      {"get_project", [&] { return store_text(tenancy.get_project(nobody)); }, not_found},
      {"delete_project", [&] { return store_text(tenancy.delete_project(nobody)); }, not_found},
      {"get_tenant_onboarding_profile",
       [&] { return store_text(tenancy.get_tenant_onboarding_profile(tenant.id)); }, not_found},
      {"get_silo_limits", [&] { return store_text(limits.get_silo_limits(nobody)); }, not_found},
      {"get_silo_limits", [&] { return store_text(limits.get_silo_limits(bare.id)); }, no_limits},
      {"put_silo_limits",
       [&] {
         // Starts from the built-in limits so that the tenant-only cap is the one thing wrong with
         // the request.
         NewSiloLimits wanted = NewSiloLimits::builtin({});
         wanted.default_project_cap.set(Dimension::SshRelays, Limit::of(1));
         return store_text(limits.put_silo_limits(silo.id, wanted));
       },
       "conflict: ssh_relays is a tenant limit and cannot be set on a project"},
      {"put_silo_limits",
       [&] { return store_text(limits.put_silo_limits(nobody, NewSiloLimits::builtin({}))); },
       not_found},
      {"get_tenant_limits", [&] { return store_text(limits.get_tenant_limits(nobody)); },
       not_found},
      {"get_tenant_limits", [&] { return store_text(limits.get_tenant_limits(unlimited.id)); },
       no_limits},
      {"get_tenant_limit_override",
       [&] { return store_text(limits.get_tenant_limit_override(nobody)); }, not_found},
      {"patch_tenant_limit_override",
       [&] {
         // Setting a value could create an override for a tenant that has none, so the unknown
         // tenant is the reason here.
         return store_text(
             limits.patch_tenant_limit_override(nobody, setting(Dimension::Vcpus, Limit::of(1))));
       },
       not_found},
      {"patch_tenant_limit_override",
       [&] {
         // The tenant exists but has no override, and an unset does not create one.
         const auto unset = LimitsMutation::validate({.set = {}, .unset = {Dimension::Vcpus}});
         return store_text(limits.patch_tenant_limit_override(tenant.id, unset.value()));
       },
       not_found},
      {"delete_tenant_limit_override",
       [&] { return store_text(limits.delete_tenant_limit_override(tenant.id)); }, not_found},
      {"get_project_cap", [&] { return store_text(limits.get_project_cap(tenant.id, project.id)); },
       not_found},
      {"patch_project_cap",
       [&] {
         // A known tenant with an unknown project.
         return store_text(
             limits.patch_project_cap(tenant.id, nobody, setting(Dimension::Vcpus, Limit::of(1))));
       },
       not_found},
      {"patch_project_cap",
       [&] {
         // Both ids exist, but the project belongs to the other tenant, and the answer is the same
         // as for an unknown project.
         return store_text(limits.patch_project_cap(trial_id, project.id,
                                                    setting(Dimension::Vcpus, Limit::of(1))));
       },
       not_found},
      {"patch_project_cap",
       [&] {
         // The owner and project are right, which leaves the dimension as the reason: the number
         // of projects cannot be capped on a single project.
         return store_text(limits.patch_project_cap(tenant.id, project.id,
                                                    setting(Dimension::Projects, Limit::of(1))));
       },
       "conflict: projects is a tenant limit and cannot be set on a project"},
      {"patch_project_cap",
       [&] {
         // No cap is stored for the project, since the earlier attempts to set one were refused,
         // so there is nothing to unset.
         const auto unset = LimitsMutation::validate({.set = {}, .unset = {Dimension::Vcpus}});
         return store_text(limits.patch_project_cap(tenant.id, project.id, unset.value()));
       },
       not_found},
      // What answers none or false changes nothing either.
      {"delete_project_cap",
       [&] { return store_text(limits.delete_project_cap(trial_id, project.id)); }, "accepted"},
      {"reconcile_tenant_usage",
       [&] {
         // Expects a generation that the tenant's row does not have, so the answer is false. The
         // two texts turn that flag into something the table can compare, with "accepted" being
         // what store_text gives for a success.
         const bool written = limits.reconcile_tenant_usage(tenant.id, 999, {}).value();
         return written ? "written" : "accepted";
       },
       "accepted"},
      {"reconcile_project_usage",
       [&] {
         // No row is expected and none exists, but the project is unknown, so it still answers
         // false.
         const bool written = limits.reconcile_project_usage(nobody, std::nullopt, {}).value();
         return written ? "written" : "accepted";
       },
       "accepted"},
      {"get_tenant_usage", [&] { return store_text(limits.get_tenant_usage(nobody)); }, "accepted"},
  };
  for (const Case& c : cases) {
    // The call has to run inside the macro, which compares the state before and after it. The
    // operation's name is added to a failure because many cases share a text such as "not found",
    // and the loop goes on to the remaining cases.
    EXPECT_UNCHANGED(store, EXPECT_EQ(c.run(), c.want) << c.operation);
  }
}

}  // namespace
}  // namespace corvel::store::mem
