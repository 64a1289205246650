/*
 * Fetches one provisioning job by id and can fail it by hand. Both commands go through read_job:
 * `show` emits the document it returns, while `fail` uses it to refuse a finished job and to
 * describe a live one in the confirmation. The abandon request sits in the closure given to
 * confirm_and_run, so reading and checking come before any change.
 */
#include "corvel-admin-client/control.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/system/commands.hpp"

namespace corveladm::commands {
namespace {

using admin::JobStatus;
using record::tag_of;

Result<admin::ProvisioningJob> read_job(const Client& client, Uuid id) {
  return client.job_view().job_id(id).send().context("get job");
}

struct Show {
  Uuid job;

  void declare(Args& a) { a.add(job, "<JOB>"); }
};

Result<> job_show(Context& ctx, const Show& args) {
  return emit_document(ctx.output, TRY(read_job(TRY(ctx.client()), args.job)));
}

struct Fail {
  Uuid job;
  admin::JobAbandonRequest request;
  MutatingArgs mutating;

  void declare(Args& a) {
    a.add(job, "<JOB>");
    a.add(request.reason, "--reason <REASON>", "Why; stored on the job as its failure reason");
    a.flatten(mutating);
  }
};

// Both fields must be present to count as a claim. With just one of them the text is "not
// claimed", which also keeps the two dereferences below valid.
std::string claim_text(const admin::ProvisioningJob& job) {
  if (!job.claimed_by || !job.claimed_at) return "not claimed";
  return fmt::format("claimed by {} at {}", *job.claimed_by, job.claimed_at->to_display());
}

Result<> job_fail(Context& ctx, const Fail& args) {
  const auto client = TRY(ctx.client());
  const auto job = TRY(read_job(client, args.job));
  // Completed and Failed are refused before any prompt is shown; a job in any other state goes on
  // to the confirmation.
  if (job.status.is<JobStatus::Completed>() || job.status.is<JobStatus::Failed>()) {
    return fail("job {} is already terminal ({}); nothing to fail", short_id(args.job),
                tag_of(job.status));
  }

  const auto summary = fmt::format(
      "fail job {} ({}, {}, {}): it is marked Failed as if its agent had reported that; nothing "
      "runs on the compute node",
      short_id(args.job), tag_of(job.kind), tag_of(job.status), claim_text(job));
  return ctx.confirm_and_run(args.mutating, {"fail job", summary}, [&]() -> Result<> {
    const auto failed =
        TRY(client.job_abandon().job_id(args.job).body(args.request).send().context("fail job"));
    // The id and status come from the reply, so the line reports what the server recorded instead
    // of assuming Failed.
    println("job {} is now {}", short_id(failed.id), tag_of(failed.status));
    return {};
  });
}

constexpr Command COMMANDS[] = {
    command<job_show>("show", "Fetch one provisioning job by id: kind, status, claim, result"),
    command<job_fail>("fail",
                      "Fail a job that will never complete on its own: its claim is held by an "
                      "agent process that is gone, or the work no longer applies. Whatever "
                      "enqueued the job takes its failure path (the converge reconciler re-seeds "
                      "certificates with a fresh job). Nothing runs on the compute node"),
};

}  // namespace

constinit const Command JOB =
    group("job", "Inspect the agent work queue and fail a job by hand", COMMANDS);

}  // namespace corveladm::commands
