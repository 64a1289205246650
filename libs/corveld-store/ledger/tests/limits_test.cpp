// The layered limits: the built-in plans, the checks of silo limits, mutations and project caps,
// the effective view of a tenant, and admission with its refusals in the order they are found.
#include "corveld-store/ledger/limits.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/ledger/admission.hpp"
#include "corveld-store/tenancy/tests/allocations.hpp"

namespace corvel::store {
namespace {

using enum Dimension;
const Uuid TENANT = *Uuid::parse_hyphenated("0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d");
const Uuid SILO = *Uuid::parse_hyphenated("1c8f9dab-2e3f-4b4c-9d5e-6f7a8b9cad1e");
const Uuid PROJECT = *Uuid::parse_hyphenated("2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f");

// Only sandboxes and SSH relays get a number here, so these two are the finite limits of the
// standard plan. The admission cases below rely on this: an active tenant needs usage figures for
// them, but not for instances.
SiloLimits builtin_silo() {
  auto limits = NewSiloLimits::builtin({.sandboxes = 32, .ssh_relays = 16});
  return {SILO, limits.trial, limits.standard, limits.default_project_cap, {}};
}

LimitsPatch patch(std::initializer_list<std::pair<Dimension, Limit>> entries) {
  LimitsPatch p;
  for (auto [dimension, limit] : entries) p.set(dimension, limit);
  return p;
}

// Success becomes "ok", so accepted and refused cases can share one table of expected texts.
std::string outcome(const Result<>& result) {
  return result ? "ok" : result.error().message();
}

TEST(Limits, BuiltinPlansAndTheirForms) {
  const auto silo = builtin_silo();
  // A full set of limits writes out all twelve dimensions. The byte values are 8 GiB of memory,
  // 200 GiB of disk and 10 GiB of filesystems.
  EXPECT_EQ(record::to_json(silo.trial),
            R"({"projects":1,"instances":2,"vcpus":4,"memory_bytes":8589934592,)"
            R"("disk_bytes":214748364800,"nat_gateways":2,"load_balancers":1,"filesystems":1,)"
            R"("filesystem_bytes":10737418240,"external_ips":2,"sandboxes":2,"ssh_relays":1})");
  EXPECT_EQ(record::to_json(silo.standard),
            R"({"projects":"unlimited","instances":"unlimited","vcpus":"unlimited",)"
            R"("memory_bytes":"unlimited","disk_bytes":"unlimited","nat_gateways":"unlimited",)"
            R"("load_balancers":"unlimited","filesystems":"unlimited",)"
            R"("filesystem_bytes":"unlimited","external_ips":"unlimited","sandboxes":32,)"
            R"("ssh_relays":16})");
  // A patch writes only the dimensions it sets, so a missing name means no cap from this layer,
  // not zero. The filesystem cap is 10 TiB.
  EXPECT_EQ(record::to_json(silo.default_project_cap),
            R"({"nat_gateways":4,"load_balancers":4,"filesystems":10,)"
            R"("filesystem_bytes":10995116277760})");
  // A number given to the builder replaces "unlimited" in the standard plan for that dimension
  // alone.
  EXPECT_EQ(NewSiloLimits::builtin({.external_ips = 5}).standard.external_ips, Limit::of(5));
  EXPECT_EQ(record::to_json(LimitsPatch{}), "{}");

  auto eleven = record::to_json(silo.trial);
  // The 15 characters are the comma, the quoted name, the colon and the digit. Removing them
  // leaves valid JSON with eleven dimensions, so the refusal comes from the missing field and not
  // from broken syntax.
  eleven.replace(eleven.find(R"(,"ssh_relays":1)"), 15, "");
  // Full limits must name every dimension, while a patch may leave some out. A patch still refuses
  // unknown names, null, negative numbers and a capitalised "Unlimited", so a slip cannot pass for
  // an absent entry.
  const std::pair<std::string, std::string> refused[] = {
      {record::from_json<Limits>(eleven).error().message(), "missing field `ssh_relays`"},
      {record::from_json<LimitsPatch>(R"({"vcpu":1})").error().message(), "unknown field `vcpu`"},
      {record::from_json<LimitsPatch>(R"({"vcpus":null})").error().message(),
       "vcpus is null: name the dimension in `unset` to remove it"},
      {record::from_json<LimitsPatch>(R"({"vcpus":"Unlimited"})").error().message(),
       "\"unlimited\""},
      {record::from_json<LimitsPatch>(R"({"vcpus":-1})").error().message(),
       "expected an unsigned 64-bit integer"},
      {record::from_json<LimitsMutation>(R"({"set":{"vcpus":null}})").error().message(),
       "vcpus is null"},
      {record::from_json<NewSiloLimits>(R"({"x":1,"trial":{},"standard":{}})").error().message(),
       "unknown field"},
  };
  // The expected text need only be a part of the message, so the parser may add where it found the
  // problem.
  for (const auto& [message, expected] : refused)
    EXPECT_TRUE(message.contains(expected)) << message;

  const auto read = record::from_json<NewSiloLimits>(fmt::format(R"({{"trial":{},"standard":{}}})",
                                                                 record::to_json(silo.trial),
                                                                 record::to_json(silo.standard)));
  ASSERT_TRUE(read);
  // The document above has no default_project_cap; this reads as an empty patch instead of
  // failing.
  EXPECT_TRUE(read->default_project_cap.is_empty());
  // Stored silo limits accept the unknown field "extra", whereas the NewSiloLimits input above is
  // refused for its "x".
  EXPECT_TRUE(record::from_json<SiloLimits>(
      fmt::format(R"({{"silo_id":"{}","trial":{},"standard":{},"default_project_cap":{{}},)"
                  R"("updated_at":"2026-01-01T00:00:00Z","extra":1}})",
                  SILO, record::to_json(silo.trial), record::to_json(silo.standard))));
  // A limit of 0 is a value that forbids the dimension, so a patch holding one is not empty.
  EXPECT_FALSE(patch({{Vcpus, Limit::of(0)}}).is_empty());
}

TEST(Limits, SiloLimitsRefuseTenantOnlyProjectCaps) {
  auto with_cap = [](LimitsPatch cap) {
    auto limits = NewSiloLimits::builtin({});
    limits.default_project_cap = std::move(cap);
    // A plan limit of 0 is valid; each outcome below therefore depends on the project cap alone.
    limits.trial.instances = Limit::of(0);
    return outcome(limits.validate());
  };
  EXPECT_EQ(with_cap({}), "ok");
  // Both entries are refusable and ssh_relays is set first, yet projects is named: the check goes
  // by the order of the dimensions, not by the order of the calls.
  EXPECT_EQ(with_cap(patch({{SshRelays, Limit::of(1)}, {Projects, Limit::of(1)}})),
            "conflict: projects is a tenant limit and cannot be set on a project");
  // Even "unlimited" is refused, since it is naming the dimension that is wrong and not the
  // amount.
  EXPECT_EQ(with_cap(patch({{SshRelays, Limit::unlimited()}})),
            "conflict: ssh_relays is a tenant limit and cannot be set on a project");
}

TEST(Limits, MutationsNameSomethingAndNeverBothSetAndUnset) {
  auto check = [](LimitsPatch set, std::vector<Dimension> unset) {
    auto valid = LimitsMutation::validate({std::move(set), std::move(unset)});
    return valid ? record::to_json(valid->unset()) : valid.error().to_string();
  };
  EXPECT_EQ(check(patch({{Instances, Limit::of(1)}}), {Vcpus, Instances, Vcpus}),
            "instances is in both set and unset");
  // Validation sorts the unset list into dimension order and drops repeats, so vcpus, instances,
  // vcpus becomes instances, vcpus.
  EXPECT_EQ(check(patch({{DiskBytes, Limit::of(1)}}), {Vcpus, Instances, Vcpus}),
            R"(["instances","vcpus"])");
  EXPECT_EQ(check({}, {}), "name at least one dimension to set or unset");
  EXPECT_EQ(ValidLimitsMutation::setting({}).error().to_string(),
            "name at least one dimension to set or unset");

  const auto unset_memory = *LimitsMutation::validate({{}, {MemoryBytes}});
  // Unsetting needs an existing patch to remove from, and without one the result is "not found".
  EXPECT_EQ(unset_memory.apply(std::nullopt).error().message(), "not found");
  // Removing the last entry yields an empty patch, not an error and not an absent one.
  EXPECT_TRUE(unset_memory.apply(patch({{MemoryBytes, Limit::of(1)}}))->is_empty());

  const auto set_vcpus = *ValidLimitsMutation::setting(patch({{Vcpus, Limit::unlimited()}}));
  // Setting, unlike unsetting, may start from nothing and then creates the patch.
  EXPECT_EQ(record::to_json(*set_vcpus.apply(std::nullopt)), R"({"vcpus":"unlimited"})");
  // The new value replaces the old vcpus limit of 3, and instances, which the mutation does not
  // name, keeps its 2.
  EXPECT_EQ(
      record::to_json(*set_vcpus.apply(patch({{Vcpus, Limit::of(3)}, {Instances, Limit::of(2)}}))),
      R"({"instances":2,"vcpus":"unlimited"})");
}

TEST(Limits, TheViewTakesEachDimensionFromOneLayer) {
  const auto silo = builtin_silo();
  auto view = [&](StandingStatus standing, std::optional<TenantLimitOverride> override_,
                  std::optional<TenantUsage> usage) {
    return TenantLimitsView::resolve(TENANT, standing, silo, override_, usage);
  };
  const TenantLimitOverride vcpus_unlimited{TENANT, patch({{Vcpus, Limit::unlimited()}}), {}};
  const TenantLimitOverride zero_instances{TENANT, patch({{Instances, Limit::of(0)}}), {}};

  // Without usage the rows still appear, each with 0 used, and usage_certified is what tells a
  // reader that those zeros were not measured.
  const auto trial = view(StandingStatus::Trial, vcpus_unlimited, std::nullopt);
  ASSERT_EQ(trial.limits.size(), 12);
  EXPECT_EQ(trial.plan, Plan::Trial);
  EXPECT_FALSE(trial.usage_certified);
  // Rows follow DIMENSIONS, which lets the later checks address instances as row 1 and vcpus as
  // row 2.
  for (size_t i = 0; i != DIMENSIONS.size(); ++i) {
    const auto& row = trial.limits[i];
    EXPECT_EQ(row.dimension, DIMENSIONS[i]);
    EXPECT_EQ(row.used, 0);
    EXPECT_EQ(row.source, row.dimension == Vcpus ? LimitSource::Override : LimitSource::TrialPlan);
    EXPECT_EQ(row.limit, row.dimension == Vcpus ? Limit::unlimited() : silo.trial[row.dimension]);
  }

  // Pending is shown the trial plan. Grace and Unknown report no plan at all, yet their limits
  // still come from the standard one, so the plan field cannot be used to work out where a limit
  // came from.
  const struct {
    StandingStatus standing;
    std::optional<Plan> plan;
    LimitSource source;
  } plans[] = {
      {StandingStatus::Pending, Plan::Trial, LimitSource::TrialPlan},
      {StandingStatus::Active, Plan::Standard, LimitSource::StandardPlan},
      {StandingStatus::Grace, std::nullopt, LimitSource::StandardPlan},
      {StandingStatus::Unknown, std::nullopt, LimitSource::StandardPlan},
  };
  for (const auto& c : plans) {
    // An override that exists but sets nothing must not claim any row as its source.
    const auto v = view(c.standing, TenantLimitOverride{TENANT, {}, {}}, std::nullopt);
    EXPECT_EQ(v.plan, c.plan);
    EXPECT_TRUE(std::ranges::all_of(v.limits, [&](auto& row) { return row.source == c.source; }));
  }

  // The override of 0 stands beside 3 instances in use: the view reports a tenant over its limit
  // as it is and does not adjust either number.
  const auto active =
      view(StandingStatus::Active, zero_instances,
           TenantUsage{.reconciled_at = Time{}, .totals = {.instance_count = 3, .cpu = 7}});
  EXPECT_TRUE(active.usage_certified);
  EXPECT_EQ(active.limits[1].limit, Limit::of(0));
  EXPECT_EQ(active.limits[1].source, LimitSource::Override);
  EXPECT_EQ(active.limits[1].used, 3);
  EXPECT_EQ(active.limits[2].used, 7);
  // Usage counted under accounting version 0 or 1 is not certified, even when it has been
  // reconciled.
  for (uint32_t version : {0u, 1u})
    EXPECT_FALSE(view(StandingStatus::Active, {},
                      TenantUsage{.reconciled_at = Time{}, .accounting_version = version})
                     .usage_certified);
  // The version alone is not enough either; usage without a reconciled_at is not certified.
  EXPECT_FALSE(view(StandingStatus::Active, {}, TenantUsage{}).usage_certified);
}

TEST(Limits, ProjectCapsStayUnderTheTenantsStandardCeiling) {
  auto silo = builtin_silo();
  // Unlimited by default, instances get a finite ceiling here so that a cap can go above it.
  silo.standard.instances = Limit::of(10);
  const TenantLimitOverride raised{TENANT, patch({{Instances, Limit::of(20)}}), {}};
  // A cap may equal the ceiling: 10 passes and 11 does not. An override moves the ceiling, so 15
  // passes under 20. In the last row 99 instances are too many as well, but the tenant-only
  // dimension is reported first.
  const std::pair<std::string, std::string> cases[] = {
      {outcome(validate_project_cap(patch({{Instances, Limit::of(10)}}), silo, {})), "ok"},
      {outcome(validate_project_cap(patch({{Instances, Limit::of(11)}}), silo, {})),
       "conflict: a project cap of 11 instances is above the tenant's limit of 10"},
      {outcome(validate_project_cap(patch({{Instances, Limit::unlimited()}}), silo, {})),
       "conflict: a project cap of unlimited instances is above the tenant's limit of 10"},
      {outcome(validate_project_cap(patch({{Instances, Limit::of(15)}}), silo, raised)), "ok"},
      {outcome(validate_project_cap(patch({{Vcpus, Limit::of(1'000'000)}}), silo, {})), "ok"},
      {outcome(validate_project_cap(patch({{Instances, Limit::of(99)}, {SshRelays, Limit::of(1)}}),
                                    silo, {})),
       "conflict: ssh_relays is a tenant limit and cannot be set on a project"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

// Holds by value everything an admission context points to. A default instance describes a tenant
// with certified, zero usage under the built-in limits, and each scenario then changes only what
// it is about.
struct Admission {
  SiloLimits silo = builtin_silo();
  std::optional<TenantLimitOverride> override_;
  std::optional<TenantUsage> usage = TenantUsage{.reconciled_at = Time{}};
  std::optional<ProjectCap> cap;
  // The version is given explicitly because project usage must be certified too, or finite project
  // caps could not be checked.
  std::optional<ProjectUsage> project_usage =
      ProjectUsage{.reconciled_at = Time{}, .accounting_version = 2};
  bool with_silo = true, in_project = false;

  std::string admit(StandingStatus standing, UsageDelta delta, bool allow_pending = false) const {
    // The context only borrows: its pointers lead into this object, and an empty optional becomes
    // null, which is how a missing layer is expressed. It must not outlive the call.
    AdmissionContext context{.tenant_id = TENANT,
                             .silo_id = SILO,
                             .silo_limits = with_silo ? &silo : nullptr,
                             .tenant_override = override_ ? &*override_ : nullptr,
                             .tenant_usage = usage ? &*usage : nullptr,
                             .standing = standing};
    if (in_project)
      context.project = ProjectAdmission{PROJECT, cap ? &*cap : nullptr,
                                         project_usage ? &*project_usage : nullptr};
    // The qualified name is needed because the member function of the same name hides the free
    // one.
    return outcome(corvel::store::admit(context, delta, allow_pending));
  }
};

TEST(Admission, RefusesInTheOrderStandingLimitsUsageAndLayers) {
  using enum StandingStatus;
  const std::string tenant = "0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d";
  const std::string may_not = "tenant " + tenant + " may not provision";
  const std::string unavailable = "usage accounting unavailable for tenant " + tenant;
  const UsageDelta one_instance{.instance_count = 1};

  Admission plain, no_silo, no_usage, stale, full_trial, saturated, overridden, in_project,
      project_without_usage;
  no_silo.with_silo = false;
  no_usage.usage.reset();
  // Version 1 makes the usage uncertified, which must be refused in the same way as having none.
  stale.usage->accounting_version = 1;
  full_trial.usage->totals.instance_count = 2;
  // In use is 2^64 - 1 and the limit one less. Adding 1 in plain 64-bit arithmetic would wrap to 0
  // and admit the request, so this case pins an overflow-proof comparison.
  saturated.usage->totals.instance_count = UINT64_MAX;
  saturated.silo.standard.instances = Limit::of(UINT64_MAX - 1);
  // An unlimited override needs no usage to compare with, so 1000 instances pass under a trial
  // although the usage is removed next.
  overridden.override_ = TenantLimitOverride{TENANT, patch({{Instances, Limit::unlimited()}}), {}};
  overridden.usage.reset();
  in_project.in_project = true;
  // No cap of its own is set, so the project falls under the silo's default of 4 NAT gateways and
  // is exactly full.
  in_project.project_usage->totals.nat_gateways = 4;
  project_without_usage.in_project = true;
  project_without_usage.project_usage.reset();

  // A delta that adds nothing passes first, even for a suspended tenant without silo limits. Then
  // come standing, silo limits and usage, the last only where a requested dimension has a finite
  // limit. Tenant limits precede project caps: with 1 NAT gateway and 3 sandboxes both layers are
  // exceeded, and the sandboxes are reported.
  const struct {
    const Admission& with;
    StandingStatus standing;
    UsageDelta delta;
    // Lets a pending tenant through the standing check only; the trial limits still apply, so 1
    // project passes and 2 do not.
    bool allow_pending;
    std::string outcome;
  } cases[] = {
      {no_silo, Suspended, {.instance_count = -3, .cpu = 0}, false, "ok"},
      {plain, Grace, one_instance, false, may_not},
      {plain, Restricted, one_instance, false, may_not},
      {plain, Expired, one_instance, false, may_not},
      {plain, Suspended, one_instance, false, may_not},
      {plain, Closed, one_instance, false, may_not},
      {plain, Unknown, one_instance, false, may_not},
      {plain, Pending, one_instance, false, may_not},
      {plain, Pending, {.projects = 1}, true, "ok"},
      {plain,
       Pending,
       {.projects = 2},
       true,
       "projects limit exceeded (TrialPlan): 0 in use plus 2 requested exceeds 1"},
      {no_silo, Trial, one_instance, false,
       "limits for silo " + SILO.to_string() + " are not configured"},
      {no_silo, Pending, one_instance, true,
       "limits for silo " + SILO.to_string() + " are not configured"},
      {no_usage, Active, one_instance, false, "ok"},
      {no_usage, Active, {.sandboxes = 1}, false, unavailable},
      {stale, Trial, one_instance, false, unavailable},
      {full_trial, Trial, one_instance, false,
       "instances limit exceeded (TrialPlan): 2 in use plus 1 requested exceeds 2"},
      {plain, Trial, {.instance_count = 2}, false, "ok"},
      {saturated, Active, one_instance, false,
       "instances limit exceeded (StandardPlan): 18446744073709551615 in use plus 1 requested "
       "exceeds 18446744073709551614"},
      {overridden, Trial, {.instance_count = 1000}, false, "ok"},
      {in_project,
       Active,
       {.nat_gateways = 1},
       false,
       "nat_gateways limit exceeded (ProjectCap): 4 in use plus 1 requested exceeds 4"},
      {in_project, Active, {.projects = 1, .ssh_relays = 1}, false, "ok"},
      {in_project,
       Trial,
       {.nat_gateways = 1, .sandboxes = 3},
       false,
       "sandboxes limit exceeded (TrialPlan): 0 in use plus 3 requested exceeds 2"},
      {project_without_usage, Active, {.filesystems = 1}, false, unavailable},
      {project_without_usage, Active, {.instance_count = 1}, false, "ok"},
  };
  // The expected text is printed on failure because it is what identifies the row.
  for (const auto& c : cases)
    EXPECT_EQ(c.with.admit(c.standing, c.delta, c.allow_pending), c.outcome) << c.outcome;
}

TEST(Admission, AnAdmittedChangeAllocatesNothing) {
  Admission within;
  within.in_project = true;
  // Brings the override layer into the lookup; together with trial plan, default project cap and
  // both usages, the measured call passes through every layer.
  within.override_ = TenantLimitOverride{TENANT, patch({{Vcpus, Limit::of(64)}}), {}};
  const UsageDelta delta{.instance_count = 1, .cpu = 4, .nat_gateways = 1};
  // The null cap makes the silo's default apply: 0 in use plus 1 NAT gateway stays under 4, and
  // under the trial plan's 2.
  AdmissionContext context{.project = ProjectAdmission{PROJECT, nullptr, &*within.project_usage},
                           .tenant_id = TENANT,
                           .silo_id = SILO,
                           .silo_limits = &within.silo,
                           .tenant_override = &*within.override_,
                           .tenant_usage = &*within.usage,
                           .standing = StandingStatus::Trial};
  // The context is complete before the count is read, so only the call itself lies between the two
  // readings.
  const auto before = allocations();
  const auto admitted = admit(context, delta, false);
  EXPECT_EQ(allocations(), before);
  EXPECT_TRUE(admitted);
}

}  // namespace
}  // namespace corvel::store
