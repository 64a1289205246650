/*
 * Builds the table of the ledger's stored record types, pairing each type with its name and, where
 * given, with a function that returns a sample of it. The samples build on one another: the patch
 * goes into the mutation and the tenant view, the size ledger into the filesystem and disk
 * ledgers, and the event into the plan, so a change to one of these shows in several records. The
 * table holds the functions and runs none of them while it is built. Samples that draw
 * `Uuid::random()` differ from call to call.
 */
#include "corveld-store/ledger/record_types.hpp"

#include "corveld-store/ledger/billing_export.hpp"
#include "corveld-store/ledger/disk_metering.hpp"
#include "corveld-store/ledger/filesystem_metering.hpp"
#include "corveld-store/ledger/limits.hpp"
#include "corveld-store/ledger/metering_records.hpp"
#include "corveld-store/ledger/size_ledger.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store {

// Samples where a default value would leave a form unshown.

LimitsPatch sample_patch() {
  // A limit of zero and an unlimited one are separate forms, so each gets a dimension of its own;
  // dimensions not set here stay out of the patch.
  LimitsPatch patch;
  patch.set(Dimension::Vcpus, Limit::of(0));
  patch.set(Dimension::SshRelays, Limit::unlimited());
  return patch;
}

SiloLimits sample_silo_limits() {
  auto builtin = NewSiloLimits::builtin({});
  return {.trial = builtin.trial,
          .standard = builtin.standard,
          .default_project_cap = builtin.default_project_cap};
}

NewSiloLimits sample_new_silo_limits() {
  return NewSiloLimits::builtin({.external_ips = 8});
}

// The two halves name different dimensions: the patch sets `Vcpus` and `SshRelays` while
// `Instances` is unset, so no dimension is both set and unset.
LimitsMutation sample_mutation() {
  return {.set = sample_patch(), .unset = {Dimension::Instances}};
}

// Goes through `resolve` rather than filling in the view by hand, so that the view follows from
// its inputs: a trial tenant, the built-in silo limits and an override from `sample_patch`.
TenantLimitsView sample_view() {
  return TenantLimitsView::resolve(Uuid::random(), StandingStatus::Trial, sample_silo_limits(),
                                   TenantLimitOverride{.limits = sample_patch()},
                                   TenantUsage{.reconciled_at = Time{}});
}

SizeLedger sample_size_ledger() {
  // Starts exactly on an hour, as 1'767'225'600 is a multiple of 3600, and ends 3600 seconds
  // later. `hour_byte_seconds` of that hour is therefore 3600 * 10 = 36,000, and `overlaps_hour`
  // is false for the next hour, because the instant of deletion is itself no longer billed.
  auto ledger = SizeLedger::starting(10, Time::from_unix(1'767'225'600));
  ledger.delete_at(Time::from_unix(1'767'229'200));
  return ledger;
}

MeteringVmRun sample_run() {
  // Both fields leave their defaults, an absent silo and `Unresolved`, so that the sample does not
  // pair a known silo with an unresolved source.
  return {.silo_id = Uuid::random(),
          .attribution_source = metering::MeteringAttributionSource::ResolvedAtIngest};
}

MeteringCnExpectation sample_expectation() {
  // A closed interval needs both fields, since it counts as open while they are absent.
  return {.expected_until = Time{}, .closed_by = MeteringExpectationTransition::CnRemoved};
}

StorageUsageObservation sample_observation() {
  return {.outcome = StorageUsageOutcome::Failed{StorageUsageFailureCategory::Upstream}};
}

BillingUsageEvent sample_event() {
  return {.payload = {.properties = {{"vcpus", "4"}}},
          .state = BillingUsageEventState::Leased{Uuid::random(), 3, {}},
          .last_error = "timeout"};
}

BillingHoldResolution sample_resolution() {
  return {.policy = IncompleteBillingPolicy::Hold{}, .latest_evidence_digest = "d"};
}

BillingResolutionPlan sample_plan() {
  // The lists named here hold one element each, since an empty list would not show the form of its
  // elements; in `evidence_files` the inner braces are that element, built from defaults. The
  // event comes from `sample_event`, so a leased state appears inside the plan as well.
  return {.evidence_files = {{}},
          .expectations = {{.expected_until = Time{}}},
          .holds = {{.tenant_id = Uuid::random(), .reasons = {"no scans"}}},
          .tenants = {{.usage = {.decision =
                                     BillingFinalizationDecision{
                                         .reasons = {metering::EvidenceReason::NoScans}},
                                 .not_billable = NotBillableReason::Exempt},
                       .events = {sample_event()}}}};
}

BillingLateEvidenceWork sample_late_evidence() {
  return {.summary_sha256 = "ab", .position = Uuid::random()};
}

BillingDeliveryResult sample_delivery() {
  // `Retry` carries an instant and an error text, whereas a delivered result is written as a bare
  // string and would show no fields.
  return BillingDeliveryResult::Retry{{}, "503"};
}

BillingExemption sample_exemption() {
  return {.set_by = StandingActor::Saga{Uuid::random()}};
}

FilesystemLedger sample_filesystem_ledger() {
  return {.ledger = sample_size_ledger()};
}

FilesystemUsageObservation sample_filesystem_observation() {
  return {.outcome = FilesystemUsageOutcome::Success{1, 2}};
}

DiskLedger sample_disk_ledger() {
  return {.class_ = StorageClass::ReplicatedPerformance, .ledger = sample_size_ledger()};
}

// `types` is static because the returned span only refers to it; an automatic array would be gone
// on return. The sample functions are passed as template arguments, which lets the table be
// `constexpr` although the samples themselves are not. A new record needs a line here with the
// quoted name spelled like the type, and a sample function only where its default value would hide
// a form.
std::span<const RecordType> ledger_record_types() {
  // One line a type, in name order.
  // clang-format off
  static constexpr RecordType types[] = {
      listed<BillingDeliveryResult, sample_delivery>("BillingDeliveryResult"),
      listed<BillingEvidenceFileIdentity>("BillingEvidenceFileIdentity"),
      listed<BillingExemption, sample_exemption>("BillingExemption"),
      listed<BillingExpectationSnapshot>("BillingExpectationSnapshot"),
      listed<BillingExportConfig>("BillingExportConfig"),
      listed<BillingExportStatus>("BillingExportStatus"),
      listed<BillingFinalizationBasis>("BillingFinalizationBasis"),
      listed<BillingFinalizationDecision>("BillingFinalizationDecision"),
      listed<BillingFinalizationTrigger>("BillingFinalizationTrigger"),
      listed<BillingHoldResolution, sample_resolution>("BillingHoldResolution"),
      listed<BillingHoldResolutionState>("BillingHoldResolutionState"),
      listed<BillingLateEvidenceWork, sample_late_evidence>("BillingLateEvidenceWork"),
      listed<BillingPlannedTenant>("BillingPlannedTenant"),
      listed<BillingResolutionPlan, sample_plan>("BillingResolutionPlan"),
      listed<BillingResolutionPlanComponent>("BillingResolutionPlanComponent"),
      listed<BillingResolutionPlanPage>("BillingResolutionPlanPage"),
      listed<BillingResolutionReference>("BillingResolutionReference"),
      listed<BillingUsageEvent, sample_event>("BillingUsageEvent"),
      listed<BillingUsageEventPayload>("BillingUsageEventPayload"),
      listed<BillingUsageEventState>("BillingUsageEventState"),
      listed<BillingUsageHold>("BillingUsageHold"),
      listed<DiskLedger, sample_disk_ledger>("DiskLedger"),
      listed<DiskUsageHour>("DiskUsageHour"),
      listed<EffectiveLimit>("EffectiveLimit"),
      listed<FilesystemLedger, sample_filesystem_ledger>("FilesystemLedger"),
      listed<FilesystemUsageHour>("FilesystemUsageHour"),
      listed<FilesystemUsageObservation, sample_filesystem_observation>("FilesystemUsageObservation"),
      listed<FilesystemUsageOutcome>("FilesystemUsageOutcome"),
      listed<FinalizedBillingUsage>("FinalizedBillingUsage"),
      listed<FinalizedDiskUsage>("FinalizedDiskUsage"),
      listed<FinalizedFilesystemUsage>("FinalizedFilesystemUsage"),
      listed<IncompleteBillingPolicy>("IncompleteBillingPolicy"),
      listed<LedgerSize>("LedgerSize"),
      listed<LimitSeedReport>("LimitSeedReport"),
      listed<Limits>("Limits"),
      listed<LimitsMutation, sample_mutation>("LimitsMutation"),
      listed<LimitsPatch, sample_patch>("LimitsPatch"),
      listed<MeteringCnExpectation, sample_expectation>("MeteringCnExpectation"),
      listed<MeteringExpectationTransition>("MeteringExpectationTransition"),
      listed<MeteringFileReceipt>("MeteringFileReceipt"),
      listed<MeteringStoredError>("MeteringStoredError"),
      listed<MeteringVmRun, sample_run>("MeteringVmRun"),
      listed<NotBillableReason>("NotBillableReason"),
      listed<NewSiloLimits, sample_new_silo_limits>("NewSiloLimits"),
      listed<Plan>("Plan"),
      listed<ProjectCap>("ProjectCap"),
      listed<ProjectUsage>("ProjectUsage"),
      listed<SiloLimits, sample_silo_limits>("SiloLimits"),
      listed<SizeLedger, sample_size_ledger>("SizeLedger"),
      listed<StorageUsageFailureCategory>("StorageUsageFailureCategory"),
      listed<StorageUsageHour>("StorageUsageHour"),
      listed<StorageUsageObservation, sample_observation>("StorageUsageObservation"),
      listed<StorageUsageOutcome>("StorageUsageOutcome"),
      listed<StoredMeteringAgentHealth>("StoredMeteringAgentHealth"),
      listed<TenantLimitOverride>("TenantLimitOverride"),
      listed<TenantLimitsView, sample_view>("TenantLimitsView"),
      listed<TenantUsage>("TenantUsage"),
      listed<UsageTotals>("UsageTotals"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
