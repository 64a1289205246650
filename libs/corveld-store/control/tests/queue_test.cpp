// The queued job's record and the pure steps of its lifecycle, and the idempotency records.
#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/control/idempotency.hpp"
#include "corveld-store/control/provisioning_job.hpp"

namespace corvel::store {
namespace {

// The lifecycle steps take the current time as an argument, so the tests move time by adding to
// this fixed start and never wait.
const Time T0 = Time::from_unix(1'767'000'000);
const Uuid JOB = *Uuid::parse("0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b");

// The job has no target node and no claim. Tests that need a target set the field afterwards.
ProvisioningJob pending_job() {
  return NewJob{.kind = JobKind::Stop{}}.into_job(JOB, 4, T0);
}

std::string refusal_of(const Result<>& result) {
  return result ? "accepted" : result.error().message();
}

TEST(ProvisioningJob, ReadsTheRequiredKeysAndWritesAllTen) {
  // Gives six of the record's keys plus an unknown one, which the reader ignores. A null result
  // reads as no result.
  const auto text = R"({"id":"0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b","kind":{"kind":"stop",
      "instance_id":"0f8b2c34-5d6e-4f70-8a9b-0c1d2e3f4a5b"},"status":{"status":"pending"},"seq":4,
      "created_at":"2026-01-01T00:00:00Z","result":null,"other":1})";
  auto job = record::from_json<ProvisioningJob>(text);
  ASSERT_TRUE(job) << job.error().message();
  EXPECT_FALSE(job->result);
  // Writing fills in the fields the text left out, with null where nothing is set, so a stored
  // record has the same ten keys at each stage.
  EXPECT_EQ(record::to_value(*job).members().size(), 10u);
  EXPECT_TRUE(record::to_value(*job)["claimed_by"].is_null());

  auto value = *record::from_json(text);
  // Removing one key from an otherwise good document leaves its absence as the only possible cause
  // of the error.
  value.as_object()->take("seq");
  auto missing = record::from_value<ProvisioningJob>(value);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("`seq`"), std::string::npos)
      << missing.error().message();
  EXPECT_NE(
      record::from_json<ProvisioningJob>("3").error().message().find("struct ProvisioningJob"),
      std::string::npos);
  EXPECT_NE(record::from_json<NewJob>("3").error().message().find("struct NewJob"),
            std::string::npos);

  // A failed status must carry its reason; without it the record is refused rather than read with
  // a blank one.
  EXPECT_FALSE(record::from_json<JobStatus>(R"({"status":"failed"})"));
  EXPECT_FALSE(record::from_json<JobStatus>(R"({"status":"lost"})"));
  EXPECT_EQ(record::from_json<JobStatus>(R"({"status":"failed","reason":"disk"})")->kind(),
            JobStatusKind::Failed);
  EXPECT_NE(record::from_json<JobStatus::Failed>("3").error().message().find(
                "struct variant JobStatus::Failed"),
            std::string::npos);
}

TEST(ProvisioningJob, ClaimAndComplete) {
  const auto cn = Uuid::random(), other = Uuid::random();
  auto job = pending_job();
  // A job without a target can be taken by a claimer that names no node. Once a target is set,
  // only that node qualifies, and a claimer without a node is turned away.
  EXPECT_TRUE(job.claimable_by(std::nullopt));
  job.target_cn_uuid = cn;
  EXPECT_TRUE(job.claimable_by(cn));
  EXPECT_FALSE(job.claimable_by(other));
  EXPECT_FALSE(job.claimable_by(std::nullopt));

  // claim receives the agent's name and the time but no node, so the target has to be checked with
  // claimable_by beforehand.
  ASSERT_TRUE(job.claim("stub-provisioner", T0 + seconds(1)));
  EXPECT_FALSE(job.claimable_by(cn));
  EXPECT_EQ(job.claimed_by, "stub-provisioner");
  EXPECT_EQ(job.claimed_at, T0 + seconds(1));

  ASSERT_TRUE(job.complete(JobOutcome::Completed{}, record::Object{{"ok", true}}, T0 + seconds(2)));
  // This copy shows that a refused second completion changes nothing. The conflict names the
  // status that stands, Completed, not the one that was asked for.
  const auto done = job;
  EXPECT_EQ(
      refusal_of(job.complete(JobOutcome::Failed{.reason = "late"}, std::nullopt, T0 + seconds(3))),
      fmt::format("conflict: job {} is already terminal (Completed)", JOB));
  EXPECT_EQ(job, done);

  auto unclaimed = pending_job();
  // A job can be completed without ever being claimed, and a JSON null given as the result is kept
  // as no result.
  ASSERT_TRUE(unclaimed.complete(JobOutcome::Failed{.reason = "gone"}, record::Value(nullptr), T0));
  EXPECT_EQ(unclaimed.status, JobStatus(JobStatus::Failed{.reason = "gone"}));
  EXPECT_FALSE(unclaimed.result);
}

TEST(ProvisioningJob, FailWhilePending) {
  auto job = pending_job();
  ASSERT_TRUE(job.fail_pending("cancelled", T0 + seconds(5)));
  EXPECT_EQ(job.completed_at, T0 + seconds(5));
  EXPECT_FALSE(job.claimed_at);
  EXPECT_FALSE(job.claimed_by);
  const auto failed = job;
  // Failing again with the same reason is accepted as a repeat and writes nothing: completed_at
  // stays at T0 + 5 and does not move to T0 + 9. decide_fail_pending reports this case as false,
  // while a different reason is a conflict.
  EXPECT_EQ(refusal_of(job.fail_pending("cancelled", T0 + seconds(9))), "accepted");
  EXPECT_EQ(job, failed);
  EXPECT_EQ(*decide_fail_pending(job, "cancelled"), false);
  EXPECT_EQ(refusal_of(job.fail_pending("other", T0)),
            fmt::format("conflict: job {} already failed: cancelled", JOB));

  auto claimed = pending_job();
  ASSERT_TRUE(claimed.claim("agent", T0));
  EXPECT_EQ(refusal_of(claimed.fail_pending("x", T0)),
            fmt::format("conflict: job {} was claimed by an agent first", JOB));
  ASSERT_TRUE(claimed.complete(JobOutcome::Completed{}, std::nullopt, T0));
  EXPECT_EQ(refusal_of(claimed.fail_pending("x", T0)),
            fmt::format("conflict: job {} already completed", JOB));
}

TEST(Idempotency, LeaseWindowAndRetention) {
  const IdempotencyScope scope{.principal_id = Uuid::random(),
                               .operation = IdempotentOperation::SandboxCreate,
                               .key = "key-7f3a"};
  auto first = IdempotencyRecord::claimed(scope, Uuid::random(), T0);
  EXPECT_EQ(first.expires_at, T0 + seconds(900));
  // One second past the 900-second lease the claim can be taken over, but the record must survive,
  // because lapsed_claim hands on the start of its window.
  const auto lease_over = T0 + seconds(901);
  EXPECT_FALSE(first.is_purgeable(lease_over));
  EXPECT_EQ(first.lapsed_claim(lease_over), T0);

  auto second = IdempotencyRecord::claimed(scope, Uuid::random(), lease_over);
  // The caller carries the window start over to each new claim. After two takeovers, at T0 + 1802,
  // the third record still counts from T0, so takeovers cannot stretch the window.
  second.window_started_at = first.lapsed_claim(lease_over);
  auto third = IdempotencyRecord::claimed(scope, Uuid::random(), lease_over + seconds(901));
  third.window_started_at = second.lapsed_claim(lease_over + seconds(901));
  EXPECT_EQ(third.window_started_at, T0);

  const auto window_end = T0 + seconds(86'400);
  // The window is 86400 seconds with its end excluded: one nanosecond earlier is still inside. At
  // the end itself the record can be purged and no longer offers a claim to take over.
  EXPECT_FALSE(first.past_window(window_end + std::chrono::nanoseconds(-1)));
  EXPECT_TRUE(first.past_window(window_end));
  EXPECT_TRUE(first.is_purgeable(window_end));
  EXPECT_EQ(first.lapsed_claim(window_end), std::nullopt);

  auto done = first;
  done.complete(Uuid::random(), T0 + seconds(10));
  EXPECT_EQ(done.lapsed_claim(T0 + seconds(11)), std::nullopt);
  // A completed record is kept for 86400 seconds from its completion, not from its claim: 10 +
  // 86400 = 86410.
  EXPECT_FALSE(done.is_purgeable(T0 + seconds(86'409)));
  EXPECT_TRUE(done.is_purgeable(T0 + seconds(86'410)));

  EXPECT_EQ(stolen_claim(scope).message(),
            "conflict: idempotency claim for sandbox_create was taken over by another request");
  // The debug form must not reveal the caller's idempotency key, as such text tends to end up in
  // logs.
  EXPECT_EQ(record::to_debug(scope).find("key-7f3a"), std::string::npos) << record::to_debug(scope);
}

}  // namespace
}  // namespace corvel::store
