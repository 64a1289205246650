/*
 * Decodes, checks and layers the quotas that bound tenants and projects. A patch is decoded with
 * explicit nulls refused, a mutation is validated into a ValidLimitsMutation and then applied to
 * the stored patch, and effective_limits lays a tenant's override over the plan that plan_of picks
 * from its standing. Access by dimension goes through two tables of member pointers indexed by the
 * Dimension value, so the enum, DIMENSIONS and both tables must keep one order. The checks keep no
 * state between calls and report a refusal through their return value.
 */
#include "corveld-store/ledger/limits.hpp"

#include <algorithm>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

namespace {

// The members of each dimension, in `Dimension` order.
constexpr std::array<Limit Limits::*, 12> LIMITS{
    &Limits::projects,       &Limits::instances,   &Limits::vcpus,
    &Limits::memory_bytes,   &Limits::disk_bytes,  &Limits::nat_gateways,
    &Limits::load_balancers, &Limits::filesystems, &Limits::filesystem_bytes,
    &Limits::external_ips,   &Limits::sandboxes,   &Limits::ssh_relays,
};
// The same order as LIMITS, for the patch members. The entries share one type, so two swapped
// lines would still compile and would quietly read one dimension as another.
constexpr std::array<record::Tristate<Limit> LimitsPatch::*, 12> PATCH{
    &LimitsPatch::projects,       &LimitsPatch::instances,   &LimitsPatch::vcpus,
    &LimitsPatch::memory_bytes,   &LimitsPatch::disk_bytes,  &LimitsPatch::nat_gateways,
    &LimitsPatch::load_balancers, &LimitsPatch::filesystems, &LimitsPatch::filesystem_bytes,
    &LimitsPatch::external_ips,   &LimitsPatch::sandboxes,   &LimitsPatch::ssh_relays,
};

// Neither table checks its index, so a Dimension added to the enum needs an entry in LIMITS, PATCH
// and DIMENSIONS before it is used here.
size_t index_of(Dimension dimension) {
  return static_cast<size_t>(dimension);
}

// Runs when a LimitsPatch is decoded. It has to look at the raw entry, because get() reports a
// null and an absent dimension alike, and a null would then pass for "inherit".
Result<> refuse_null_dimensions(const LimitsPatch& patch) {
  for (auto dimension : DIMENSIONS) {
    const auto& entry = patch.*PATCH[index_of(dimension)];
    // The outer level says whether the dimension was given, the inner one whether it had a value:
    // a vcpus of null is present but empty and is refused, while a patch without vcpus passes.
    if (entry && !*entry) {
      return fail("{} is null: name the dimension in `unset` to remove it", dimension);
    }
  }
  return {};
}

}  // namespace

CORVEL_RECORD(
    Limits, deny_unknown,
    doc("A complete set of limits: every dimension present. A stored plan missing a "
        "dimension fails to decode rather than reading as unlimited."),
    FIELD(projects), FIELD(instances), FIELD(vcpus), FIELD(memory_bytes),
    FIELD(disk_bytes).doc("Boot and data disks."), FIELD(nat_gateways), FIELD(load_balancers),
    FIELD(filesystems),
    FIELD(filesystem_bytes).doc("Held bytes, `max(size, pending_size)` of each filesystem."),
    FIELD(external_ips).doc("External IPs until quarantine reclamation, and floating IPs."),
    FIELD(sandboxes), FIELD(ssh_relays));

CORVEL_RECORD(LimitsPatch, deny_unknown, checked_by<refuse_null_dimensions>,
              doc("A partial set of limits: an absent dimension inherits from the layer below."),
              FIELD(projects), FIELD(instances), FIELD(vcpus), FIELD(memory_bytes),
              FIELD(disk_bytes), FIELD(nat_gateways), FIELD(load_balancers), FIELD(filesystems),
              FIELD(filesystem_bytes), FIELD(external_ips), FIELD(sandboxes), FIELD(ssh_relays));

CORVEL_ENUM(Plan, doc("The plan a standing selects."), MEMBER(Trial, "trial"),
            MEMBER(Standard, "standard"));

CORVEL_RECORD(SiloLimits,
              doc("A silo's limit plans and the cap a project with none of its own gets."),
              FIELD(silo_id), FIELD(trial), FIELD(standard), FIELD(default_project_cap),
              FIELD(updated_at));

// A body without default_project_cap reads as a patch that sets no dimension; both plans have to
// be given in full.
CORVEL_RECORD(NewSiloLimits, deny_unknown, doc("Request body for replacing a silo's limits."),
              FIELD(trial), FIELD(standard), FIELD(default_project_cap).defaulted());

CORVEL_RECORD(TenantLimitOverride,
              doc("An operator's per-tenant override. Each dimension it sets replaces the plan "
                  "value in every standing, trial included."),
              FIELD(tenant_id), FIELD(limits), FIELD(updated_at));

CORVEL_RECORD(ProjectCap, doc("An operator's cap on one project. The tenant cannot change it."),
              FIELD(tenant_id), FIELD(project_id), FIELD(limits), FIELD(updated_at));

// Since both fields may be left out, an empty body decodes. LimitsMutation::validate is what
// refuses it, along with a dimension named on both sides.
CORVEL_RECORD(
    LimitsMutation, deny_unknown,
    doc("Request body for changing some dimensions of an override or project cap. Dimensions it "
        "does not name keep their value, so two operators changing different dimensions at once "
        "both keep their change; two changing the same dimension leave whichever committed "
        "last."),
    FIELD(set).defaulted().doc(
        "Dimensions to set. `null` is refused; name the dimension in `unset` to remove it."),
    FIELD(unset).defaulted().doc("Dimensions to remove, so they inherit from the layer below."));

CORVEL_RECORD(EffectiveLimit, doc("One dimension of a tenant's effective limits."),
              FIELD(dimension), FIELD(limit), FIELD(used), FIELD(source));

CORVEL_RECORD(
    TenantLimitsView, doc("A tenant's ceiling, usage and binding source per dimension."),
    FIELD(tenant_id), FIELD(standing),
    FIELD(plan).doc("Absent for a standing with no plan; `limits` then shows the "
                    "standard plan. A pending tenant has the trial plan but cannot "
                    "create anything until it is admitted."),
    FIELD(usage_certified).doc("Whether `used` has been verified against what the tenant holds."),
    FIELD(limits));

CORVEL_RECORD(LimitSeedReport, doc("What one run of the limits seed changed."),
              FIELD(silos).doc("Silos given limits."),
              FIELD(project_caps).doc("Project quotas moved to project caps."),
              FIELD(overrides).doc("Tenant external IP limits moved to overrides."));

// refuse_tenant_only lists the same two dimensions itself, so a change here has to be made there
// too.
bool is_tenant_only(Dimension dimension) {
  return dimension == Dimension::Projects || dimension == Dimension::SshRelays;
}

// The reference points into this object's own member and is good for as long as the object is.
const Limit& Limits::operator[](Dimension dimension) const {
  return this->*LIMITS[index_of(dimension)];
}

Limit& Limits::operator[](Dimension dimension) {
  return this->*LIMITS[index_of(dimension)];
}

// Flattens the two levels of the entry: an absent dimension and a null one both give nullopt. A
// dimension set to unlimited does have a value, so it is returned and does not inherit.
std::optional<Limit> LimitsPatch::get(Dimension dimension) const {
  const auto& entry = this->*PATCH[index_of(dimension)];
  return entry ? *entry : std::nullopt;
}

// An empty limit has to clear the outer level, which makes the dimension absent. Assigned
// directly, it could leave a present null, which refuse_null_dimensions rejects when the patch is
// read back.
void LimitsPatch::set(Dimension dimension, std::optional<Limit> limit) {
  auto& entry = this->*PATCH[index_of(dimension)];
  entry = limit ? record::Tristate<Limit>(limit) : std::nullopt;
}

// Built on get(), so a dimension set to unlimited makes the patch non-empty.
bool LimitsPatch::is_empty() const {
  return std::ranges::none_of(DIMENSIONS, [&](Dimension d) { return get(d).has_value(); });
}

// A standing not listed here, a newly added one included, falls to the default and gets no plan,
// which effective_limits then treats as the standard plan.
std::optional<Plan> plan_of(StandingStatus standing) {
  switch (standing) {
    case StandingStatus::Pending:
    case StandingStatus::Trial:
      return Plan::Trial;
    case StandingStatus::Active:
      return Plan::Standard;
    default:
      return std::nullopt;
  }
}

NewSiloLimits NewSiloLimits::builtin(const StandardPlanDefaults& defaults) {
  constexpr uint64_t GIB = uint64_t{1} << 30;
  const Limit any = Limit::unlimited();
  // The trial plan is set by name but the standard one by position: nine unlimited entries run
  // from projects to filesystem_bytes, then come external_ips, sandboxes and ssh_relays. Moving or
  // inserting a member of Limits would shift these values onto other dimensions.
  NewSiloLimits limits{
      .trial = {.projects = Limit::of(1),
                .instances = Limit::of(2),
                .vcpus = Limit::of(4),
                .memory_bytes = Limit::of(8 * GIB),
                .disk_bytes = Limit::of(200 * GIB),
                .nat_gateways = Limit::of(2),
                .load_balancers = Limit::of(1),
                .filesystems = Limit::of(1),
                .filesystem_bytes = Limit::of(10 * GIB),
                .external_ips = Limit::of(2),
                .sandboxes = Limit::of(2),
                .ssh_relays = Limit::of(1)},
      .standard = {any, any, any, any, any, any, any, any, any,
                   defaults.external_ips ? Limit::of(*defaults.external_ips) : any,
                   Limit::of(defaults.sandboxes), Limit::of(defaults.ssh_relays)},
  };
  // The other eight dimensions stay absent from the cap. None of the four set here is tenant-only,
  // so the result passes validate().
  limits.default_project_cap.set(Dimension::NatGateways, Limit::of(4));
  limits.default_project_cap.set(Dimension::LoadBalancers, Limit::of(4));
  limits.default_project_cap.set(Dimension::Filesystems, Limit::of(10));
  // 10 * 1024 GiB is 10 TiB, or 10,995,116,277,760 bytes.
  limits.default_project_cap.set(Dimension::FilesystemBytes, Limit::of(10 * 1024 * GIB));
  return limits;
}

namespace {

// Shared by the silo's default cap and a single project's cap. Any value counts, unlimited
// included, and projects is named first when both are present.
Result<> refuse_tenant_only(const LimitsPatch& cap) {
  for (auto dimension : {Dimension::Projects, Dimension::SshRelays}) {
    if (cap.get(dimension)) {
      return conflict("{} is a tenant limit and cannot be set on a project", dimension);
    }
  }
  return {};
}

}  // namespace

Result<> NewSiloLimits::validate() const {
  return refuse_tenant_only(default_project_cap);
}

std::string MutationError::to_string() const {
  if (const auto* both = std::get_if<SetAndUnset>(&kind)) {
    return fmt::format("{} is in both set and unset", both->dimension);
  }
  return "name at least one dimension to set or unset";
}

std::expected<ValidLimitsMutation, MutationError> LimitsMutation::validate(
    LimitsMutation mutation) {
  // Without this check a dimension on both sides would end up set, because apply() removes first
  // and sets afterwards, and the request to remove it would be lost without notice.
  for (auto dimension : mutation.unset) {
    if (mutation.set.get(dimension))
      return std::unexpected(MutationError{MutationError::SetAndUnset{dimension}});
  }
  if (mutation.set.is_empty() && mutation.unset.empty()) {
    return std::unexpected(MutationError{MutationError::Empty{}});
  }
  // Walking DIMENSIONS instead of the given list sorts it and drops duplicates in one pass: vcpus,
  // projects, vcpus becomes projects, vcpus.
  std::vector<Dimension> unset;
  for (auto dimension : DIMENSIONS) {
    if (std::ranges::find(mutation.unset, dimension) != mutation.unset.end())
      unset.push_back(dimension);
  }
  return ValidLimitsMutation(mutation.set, std::move(unset));
}

// Goes through the same check as a request body, so an empty patch is refused here as well.
std::expected<ValidLimitsMutation, MutationError> ValidLimitsMutation::setting(LimitsPatch patch) {
  return LimitsMutation::validate({.set = patch});
}

Result<LimitsPatch> ValidLimitsMutation::apply(const std::optional<LimitsPatch>& current) const {
  // Removing dimensions from a patch that does not exist is an error, but setting one starts from
  // an empty patch.
  if (!current && set_.is_empty()) return Error::of(StoreError{StoreError::NotFound{}});
  LimitsPatch result = current.value_or(LimitsPatch{});
  // With vcpus 8 and instances 3 stored, setting vcpus to 16 and unsetting instances leaves vcpus
  // 16 alone. Unsetting the last dimension gives an empty patch, not an error.
  for (auto dimension : unset_) result.set(dimension, std::nullopt);
  for (auto dimension : DIMENSIONS) {
    if (auto limit = set_.get(dimension)) result.set(dimension, limit);
  }
  return result;
}

// Either pointer may be null: without an override the plan's values stand, and without usage each
// row shows 0 used.
std::vector<EffectiveLimit> effective_limits(std::optional<Plan> plan, const SiloLimits& silo,
                                             const LimitsPatch* override_,
                                             const UsageTotals* usage) {
  // No plan is handled like the standard one, both for the value and for the source shown.
  const bool trial = plan == Plan::Trial;
  const Limits& planned = trial ? silo.trial : silo.standard;
  std::vector<EffectiveLimit> rows;
  rows.reserve(DIMENSIONS.size());
  for (auto dimension : DIMENSIONS) {
    EffectiveLimit row{.dimension = dimension,
                       .limit = planned[dimension],
                       .used = usage ? usage->counter(dimension) : 0,
                       .source = trial ? LimitSource::TrialPlan : LimitSource::StandardPlan};
    // An override replaces the plan's value whether it is higher or lower; the two are not
    // combined. With a trial plan of 2 instances and an override of 5, the row shows 5 with source
    // Override.
    if (auto overridden = override_ ? override_->get(dimension) : std::nullopt) {
      row.limit = *overridden;
      row.source = LimitSource::Override;
    }
    rows.push_back(row);
  }
  return rows;
}

// A tenant with no usage record shows zeros and usage_certified false, so a zero here need not
// mean that the tenant holds nothing.
TenantLimitsView TenantLimitsView::resolve(const Uuid& tenant_id, StandingStatus standing,
                                           const SiloLimits& silo,
                                           const std::optional<TenantLimitOverride>& override_,
                                           const std::optional<TenantUsage>& usage) {
  const auto plan = plan_of(standing);
  return {.tenant_id = tenant_id,
          .standing = standing,
          .plan = plan,
          .usage_certified = usage && usage->is_certified(),
          .limits = effective_limits(plan, silo, override_ ? &override_->limits : nullptr,
                                     usage ? &usage->totals : nullptr)};
}

// Stops at the first dimension that breaks a rule, in DIMENSIONS order, after the tenant-only
// check. Dimensions the cap does not name are skipped, since they inherit.
Result<> validate_project_cap(const LimitsPatch& cap, const SiloLimits& silo,
                              const std::optional<TenantLimitOverride>& override_) {
  TRY(refuse_tenant_only(cap));
  for (auto dimension : DIMENSIONS) {
    const auto capped = cap.get(dimension);
    if (!capped) continue;
    const auto overridden = override_ ? override_->limits.get(dimension) : std::nullopt;
    const Limit ceiling = overridden.value_or(silo.standard[dimension]);
    // Under an unlimited ceiling any cap fits. This has to come before the comparison below, which
    // reads the ceiling's bound.
    if (ceiling.is_unlimited()) continue;
    // An unlimited cap is tested first, as it has no bound to compare. With a ceiling of 16 vCPUs,
    // a cap of 16 passes, while 17 and unlimited are refused.
    if (capped->is_unlimited() || *capped->bound > *ceiling.bound) {
      return conflict("a project cap of {} {} is above the tenant's limit of {}",
                      capped->to_string(), dimension, ceiling.to_string());
    }
  }
  return {};
}

}  // namespace corvel::store
