/*
 * Builds the list of record types for the control records and hands it out as a span. Fixed
 * entries come first, then one entry for each alternative of JobKind, generated from the variant
 * itself. A type that is listed twice has a second entry with a function that supplies a filled
 * sample.
 */
#include "corveld-store/control/record_types.hpp"

#include <array>
#include <utility>
#include <variant>

#include "corveld-store/control/idempotency.hpp"
#include "corveld-store/control/job_kind.hpp"
#include "corveld-store/control/job_results.hpp"
#include "corveld-store/control/meta.hpp"
#include "corveld-store/control/provisioning_job.hpp"
#include "corveld-store/control/settings.hpp"

namespace corvel::store {
namespace {

// Taken from the variant, so a new job kind gets its entry without an edit here.
constexpr size_t JOB_KINDS = std::variant_size_v<decltype(JobKind::choice)>;

template <size_t N>
JobKind sample_job() {
  JobKind job;
  job.choice.emplace<N>();
  return job;
}

// One sample of each kind, so that every alternative is checked against the published schema.
template <size_t... N>
constexpr std::array<RecordType, JOB_KINDS> job_kinds(std::index_sequence<N...>) {
  return {listed<JobKind, sample_job<N>>("JobKind")...};
}

ProvisioningJob sample_job_record() {
  // 1 << 30 is 1073741824 and still fits a 32-bit int; one shift more would not.
  auto job = NewJob{.kind = JobKind::ResizeDisk{.size_bytes = 1 << 30}}.into_job({}, 7, {});
  (void)job.complete(JobOutcome::Failed{.reason = "disk busy"}, record::Object{{"tries", 2}}, {});
  job.claimed_by = "stub-provisioner";
  return job;
}

QuotaDanceOp sample_restore() {
  // A quota of 0 is a value that is set, which differs from an absent one.
  return QuotaDanceOp::Restore{.quota_bytes = 0};
}

}  // namespace

std::span<const RecordType> control_record_types() {
  // clang-format off
  static constexpr RecordType records[] = {
      listed<Settings>("Settings"),
      listed<QuotaDanceOp>("QuotaDanceOp"),
      listed<QuotaDanceOp, sample_restore>("QuotaDanceOp"),
      listed<QuotaDanceSaveResult>("QuotaDanceSaveResult"),
      listed<NocloudBuildResult>("NocloudBuildResult"),
      listed<ProvisioningJob>("ProvisioningJob"),
      listed<ProvisioningJob, sample_job_record>("ProvisioningJob"),
      listed<NewJob>("NewJob"),
      listed<JobStatus>("JobStatus"),
      listed<JobOutcome>("JobOutcome"),
      listed<PendingJobRef>("PendingJobRef"),
      listed<IdempotencyScope>("IdempotencyScope"),
      listed<IdempotencyRecord>("IdempotencyRecord"),
      listed<MetaProvenance>("MetaProvenance"),
      listed<MetaValue>("MetaValue"),
  };
  // clang-format on
  static constexpr auto jobs = job_kinds(std::make_index_sequence<JOB_KINDS>());
  // Joined once, on the first call, and kept until the program ends, so the returned span stays
  // valid for callers.
  static const auto types = [] {
    std::vector<RecordType> all(std::begin(records), std::end(records));
    all.insert(all.end(), jobs.begin(), jobs.end());
    return all;
  }();
  return types;
}

}  // namespace corvel::store
