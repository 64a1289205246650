/*
 * Runs a list of procedures as one confirmed change. `run_procs` leads each through prepare,
 * summarize and execute in that order, and drops those that report no work before anything is
 * announced. The plan built from the summaries is written to the run's directory before the
 * prompt, so it exists for dry and declined runs as well. The steps then run in list order, and
 * either the first failure ends the run or, with `keep_going`, it is returned at the end.
 */
#include "corvel-cli-core/procedure.hpp"

#include "corvel-base/clock.hpp"
#include "corvel-cli-core/format.hpp"
#include "corvel-cli-core/locks.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-cli-core/work_dir.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::cli {

CORVEL_RECORD(Summary, FIELD(lines), FIELD(facts));
CORVEL_RECORD(PlanStep, FIELD(name), FIELD(summary));
CORVEL_RECORD(Plan, FIELD(run_id), FIELD(command), FIELD(created_at), FIELD(steps));

namespace {

class Simple final : public Procedure {
 public:
  Simple(std::string name, Summary summary, Step step)
      : name_(std::move(name)), summary_(std::move(summary)), step_(std::move(step)) {}

  std::string name() const override { return name_; }
  Result<bool> prepare(const RunContext&) override { return true; }
  Summary summarize() const override { return summary_; }
  Result<> execute(const RunContext&) override { return step_(); }

 private:
  std::string name_;
  Summary summary_;
  Step step_;
};

Path plan_path(const RunContext& context) {
  return context.directory / "plan.json";
}

// The first error from `prepare` ends the run before anything is announced or executed. Procedures
// with work keep their relative order.
Result<Procedures> with_work(Procedures procedures, const RunContext& context) {
  Procedures remaining;
  for (auto& procedure : procedures) {
    if (TRY(procedure->prepare(context))) remaining.push_back(std::move(procedure));
  }
  return remaining;
}

Result<Plan> announce(const Procedures& procedures, const RunContext& context,
                      std::string_view command) {
  Plan plan{.run_id = context.run_id, .command = std::string(command), .created_at = Time::now()};

  context.ui.info("This will make the following changes:");
  for (const auto& procedure : procedures) {
    plan.steps.push_back({procedure->name(), procedure->summarize()});
    // Only the lines are shown, scrubbed for the terminal; the plan keeps them unscrubbed,
    // together with the facts.
    for (const auto& line : plan.steps.back().summary.lines) context.ui.info("    " + scrub(line));
  }

  const Path path = plan_path(context);
  TRY(write_atomic(path, record::to_json_pretty(plan)).context("write {}", path));
  return plan;
}

// With three steps of which the second fails, the default stops there and step 3 never runs. With
// `keep_going`, step 3 runs too, and the result is still the error of step 2.
Result<> execute_all(const Procedures& procedures, const RunContext& context, bool keep_going) {
  std::optional<Error> first_failure;
  for (size_t i = 0; i < procedures.size(); ++i) {
    const auto name = procedures[i]->name();
    context.ui.step(i + 1, procedures.size(), name);

    auto done = procedures[i]->execute(context);
    if (done) continue;
    if (!keep_going) {
      return std::move(done).context("step {}/{} ({}) failed; the plan is at {}", i + 1,
                                     procedures.size(), name, plan_path(context));
    }

    context.ui.error(fmt::format("step {} failed: {}; continuing", name, done.error().joined()));
    // Later failures are only shown through the ui; the caller gets the first.
    if (!first_failure) {
      first_failure =
          done.error().context(fmt::format("{} failed (and --keep-going ran the rest)", name));
    }
  }
  if (first_failure) return *first_failure;
  return {};
}

}  // namespace

void MutatingArgs::declare(args::Args& a) {
  a.heading("Confirmation");
  a.add(dry_run, "-n, --dry-run", "Print what would change and stop");
  a.add(yes, "-y, --yes", "Answer yes to the confirmation. The summary still prints");
  a.add(keep_going, "--keep-going", "Keep executing after a step fails");
}

Result<RunContext> RunContext::create(std::string_view tool, const MutatingArgs& mutating,
                                      const OutputArgs& output) {
  // The context holds a reference to the ui, which must outlive this function; hence the static.
  static PlainUi ui;

  std::optional<OutputFormat> format = TRY(output.format());
  // The table is stored as no format, so that a present value means the plan is to be printed as
  // JSON or YAML. Asking for the format here also rejects contradictory flags before any step
  // runs.
  if (format == OutputFormat::Table) format.reset();
  return RunContext{Uuid::random(), ui, TRY(work_dir(tool, "runs")), format, mutating.dry_run};
}

std::unique_ptr<Procedure> simple(std::string name, Summary summary, Step step) {
  return std::make_unique<Simple>(std::move(name), std::move(summary), std::move(step));
}

Result<Outcome> run_procs(Procedures procedures, const RunContext& context, std::string_view tool,
                          std::string_view command, const MutatingArgs& mutating) {
  const Duration start = system_clock().monotonic();
  // Declared outside the `if` so that the lock is held until the run returns. It is taken before
  // `prepare`, so what the procedures find there is not changed by another holder of the same
  // lock. An empty result lets the run go on unlocked.
  std::optional<HostLock> lock;
  if (context.lock_host) lock = TRY(host_lock(tool, context.ui));

  procedures = TRY(with_work(std::move(procedures), context));
  if (procedures.empty()) {
    context.ui.info("Nothing to do.");
    return Outcome::NothingToDo;
  }

  const Plan plan = TRY(announce(procedures, context, command));
  // The shared ending of dry, declined and completed runs: last message, then the plan if a format
  // is set. A run with a failed step returns earlier and prints no plan on standard output.
  const auto end = [&](Outcome outcome, std::string_view last_words) -> Result<Outcome> {
    context.ui.info(last_words);
    if (context.format) TRY(emit_value(*context.format, plan));
    return outcome;
  };

  // Either switch is enough, and the test comes before the prompt, so a dry run never asks.
  if (context.dry_run || mutating.dry_run)
    return end(Outcome::DryRun, "Skipping execution (dry-run).");
  if (!mutating.yes && !TRY(prompt_yes_no("Would you like to continue?"))) {
    return end(Outcome::Declined, "Aborting.");
  }

  TRY(execute_all(procedures, context, mutating.keep_going));
  // Counted from the entry to this function, so waiting for the lock and for the operator's answer
  // is included.
  const auto elapsed = took(whole_seconds(system_clock().monotonic() - start));
  return end(Outcome::Completed, fmt::format("Completed successfully (elapsed {}).", elapsed));
}

Result<Outcome> run_one(std::string_view tool, std::string_view command,
                        std::unique_ptr<Procedure> procedure, const MutatingArgs& mutating,
                        const OutputArgs& output) {
  // Filled with `push_back` because a braced list would have to copy the `unique_ptr`.
  Procedures procedures;
  procedures.push_back(std::move(procedure));
  return run_procs(std::move(procedures), TRY(RunContext::create(tool, mutating, output)), tool,
                   command, mutating);
}

}  // namespace corvel::cli
