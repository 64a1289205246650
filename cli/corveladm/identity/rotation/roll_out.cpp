/*
 * Brings a rollout to its end in passes, each of which looks at a fresh plan. roll_out calls
 * Passes::next until it gives a result; a pass accepts a recorded rollout that is done, starts
 * one, joins one of this generation or waits out another. An empty result means that the state has
 * to be read again. Passes keeps what must last from one pass to the next: the operations already
 * announced or waited for, the start timer and the count of rollouts watched.
 */
#include "corveladm/identity/rotation/roll_out.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"

namespace corveladm::commands::sso {
namespace {

using admin::OperationDetail;
using admin::OperationState;
using Running = admin::RunningConsoleSecretRollout;

constexpr Duration WATCH_EVERY = 2s;
constexpr Duration WATCH_LIMIT = 3600s;

// The control plane gives up a rollout whose operation never starts; we wait a little longer.
constexpr int GIVEN_UP_AFTER_MINUTES = 10;
constexpr Duration START_EVERY = 10s;
// Twelve minutes, two more than the ten after which the control plane gives up, so that its own
// decision is normally seen first.
constexpr Duration START_LIMIT = 720s;

// Counts the rollouts watched in one delivery, whether started here or joined.
constexpr int MOST_ROLLOUTS = 3;
constexpr std::string_view ZONES_CHANGED = "console_secret_rollout.zones_changed";

bool has_ended(OperationState state) {
  using enum OperationState;
  // Stuck counts as an end, or a stuck operation would be watched until the hour is up.
  return state == Stuck || state == Succeeded || state == Failed || state == Unwound;
}

bool failed_with(const OperationDetail& detail, std::string_view kind) {
  return std::ranges::any_of(detail.steps, [&](const admin::OperationStep& step) {
    if (step.status != admin::StepStatus::Failed) return false;

    if (step.error) {
      const auto* found = step.error->pointer("/ActionFailed/source_error/kind");
      // The kind is looked for at the nested path first and, where that is absent, at the top of
      // the error. The step's message is searched last.
      if ((found ? *found : (*step.error)["kind"]).as_string() == kind) return true;
    }
    return step.error_message && step.error_message->contains(kind);
  });
}

/// The aliases of the zones that have joined since the recorded rollout was started.
std::vector<std::string> zones_after(const Recovery& record, const RolloutPlan& plan) {
  std::vector<std::string> joined;
  for (const auto& zone : plan.zones) {
    // Only additions matter: with A and B recorded and B and C in today's plan, the result is C,
    // and the missing A is ignored.
    if (!std::ranges::count(record.operation_zones, zone.zone_uuid)) joined.push_back(zone.alias);
  }
  return joined;
}

Error vanished(Uuid operation) {
  return fail("corveld no longer has operation {}", operation);
}

class Passes {
 public:
  // Keeps references to all three arguments, so they must outlive the passes, as they do in
  // roll_out.
  Passes(ConsoleRollout& rollout, Clock& clock, const RollOut& job)
      : rollout_(rollout), clock_(clock), job_(job) {}

  /// One look at a fresh plan. Gives nothing when another is needed.
  Result<std::optional<RolledOut>> next() {
    auto plan = TRY(rollout_.plan());

    std::optional<Uuid> operation;
    if (!plan.running) {
      // The recorded operation counts only until a rollout has been watched. After that a pass
      // without a running rollout is there to start a new one.
      if (watched_ == 0 && recorded_rollout_delivered(plan))
        return RolledOut{*job_.record.operation_id, std::move(plan), true};
      operation = TRY(start(plan));
    } else if (plan.running->generation == job_.generation) {
      operation = TRY(join_running(*plan.running));
    } else {
      TRY(wait_out(*plan.running));
    }

    if (!operation) return std::nullopt;
    // no_wait skips only the watch of our own rollout. One of another generation is still waited
    // out, and so is one that has not started.
    if (!job_.no_wait && !TRY(delivers(*operation))) return std::nullopt;
    return RolledOut{*operation, std::move(plan), !job_.no_wait};
  }

 private:
  bool recorded_rollout_delivered(const RolloutPlan& plan) {
    const auto& id = job_.record.operation_id;
    if (!id) return false;

    const auto again = [](const std::string& why) {
      eprintln("{}; running the rollout again", why);
      return false;
    };
    const auto detail = rollout_.operation(*id);
    if (!detail)
      return again(
          fmt::format("operation {} could not be read ({})", *id, detail.error().joined()));
    if (!*detail) return again(fmt::format("corveld has no operation {}", *id));
    // An operation that did not succeed gives no reason to skip the rollout, so a new one is
    // started.
    if ((*detail)->state != OperationState::Succeeded) return false;

    const auto did = fmt::format("operation {} delivered generation {}", *id, job_.generation);
    // Success alone does not prove that today's zones were covered. Without the recorded zones
    // that cannot be checked, so the rollout is repeated.
    if (job_.record.operation_zones.empty())
      return again(did + ", and the recovery file does not say to which zones");
    if (const auto joined = zones_after(job_.record, plan); !joined.empty())
      return again(fmt::format("{}, but {} came after it", did, join(joined, ", ")));

    eprintln("{}", did);
    return true;
  }

  Result<Uuid> start(const RolloutPlan& plan) {
    TRY(deliverable(plan));
    // Asked right before the start, because waiting for an earlier rollout may have taken long
    // enough for the secret to be replaced.
    TRY(job_.ensure_current());

    const auto started = rollout_.start(job_.record.secret, job_.generation);
    if (!started) return scrubbed(started.error().context("start the rollout"), job_.record.secret);

    eprintln("rollout started: operation {}", *started);
    return started;
  }

  /// Gives nothing while the rollout is on record without an operation.
  Result<std::optional<Uuid>> join_running(const Running& running) {
    if (!TRY(rollout_.operation(running.operation_id))) {
      // After the pause the caller takes a fresh plan: the operation may have appeared by then, or
      // the rollout may be off the record.
      TRY(await_start(running));
      return std::nullopt;
    }

    if (is_news(running)) {
      eprintln("a rollout of generation {} is running: operation {}{}", running.generation,
               running.operation_id, job_.no_wait ? "" : "; watching it");
    }
    return running.operation_id;
  }

  Result<> wait_out(const Running& running) {
    // The plan names an operation whose end was already seen. Watching it again would return at
    // once, and the passes would go round without a pause.
    if (waited_for_ == running.operation_id)
      return fail(
          "operation {0} (generation {1}) ended but corveld still reports it running; inspect "
          "with: corveladm operation show {0}",
          running.operation_id, running.generation);

    if (is_news(running))
      eprintln("a rollout for generation {} is running; waiting for it", running.generation);
    // When the operation does not exist yet, waited_for_ stays unset, so the next pass may come
    // back to the same one.
    if (!TRY(watch(running.operation_id))) return await_start(running);

    waited_for_ = running.operation_id;
    return {};
  }

  bool is_news(const Running& running) {
    // Stores the id and compares it with the previous one in a single step, so that repeated
    // passes over the same operation announce it once.
    return std::exchange(announced_, running.operation_id) != running.operation_id;
  }

  Result<> await_start(const Running& running) {
    if (!start_wait_) {
      eprintln(
          "operation {} (generation {}) has not started: corveld has its rollout on record, and "
          "gives up one whose operation never starts {} minutes after it was written; asking again "
          "until then",
          running.operation_id, running.generation, GIVEN_UP_AFTER_MINUTES);
      start_wait_.emplace(clock_, PollOptions{START_EVERY, START_LIMIT});
    }

    // The poller is kept between passes, so each call uses up part of the same twelve minutes
    // instead of beginning them anew.
    if (!TRY(start_wait_->wait()))
      return fail(
          "operation {} never started, and corveld still has its rollout on record {}s later",
          running.operation_id, whole_seconds(START_LIMIT));
    return {};
  }

  /// Watches a rollout of our generation. False means that it is to be run again.
  Result<bool> delivers(Uuid operation) {
    // Counted before the watch: a zone change in the first or second rollout leads to another, and
    // in the third it is final.
    ++watched_;
    const auto end = TRY(watch(operation));
    if (!end) return vanished(operation);
    if (end->state == OperationState::Succeeded) return true;

    // Only a change of zones is worth a repeat, since the next pass plans with the new zones.
    // Other endings are left to the operator.
    if (watched_ >= MOST_ROLLOUTS || !failed_with(*end, ZONES_CHANGED))
      return fail("operation {0} ended {1}; inspect with: corveladm operation show {0}", operation,
                  end->state);
    eprintln("operation {}: the corveld zones changed during the rollout; running it again",
             operation);
    return false;
  }

  /// The operation as it ended, or nothing if the control plane never had it.
  Result<std::optional<OperationDetail>> watch(Uuid id) {
    std::optional<OperationDetail> detail;
    std::string shown;

    const auto look = [&]() -> Result<bool> {
      detail = TRY(rollout_.operation(id));
      // `shown` also tells whether the operation has been seen. Missing at the first look, it ends
      // the poll with an empty result; missing after a line was printed, it is an error.
      if (!detail && !shown.empty()) return vanished(id);
      if (!detail) return true;

      const auto& progress = detail->progress;
      auto line =
          fmt::format("steps={}/{} current={}", progress.completed_steps, progress.total_steps,
                      text_or(progress.current_step, wire_name(detail->state)));
      // Printed only when the line differs from the last one, so a step that takes minutes does
      // not repeat itself every two seconds.
      if (line != shown) eprintln("operation {}: {}", id, line);
      shown = std::move(line);
      return has_ended(detail->state);
    };

    if (!TRY(poll_until(clock_, {WATCH_EVERY, WATCH_LIMIT}, look)))
      return fail(
          "operation {0} did not end within {1}s; inspect with: corveladm operation show {0}", id,
          whole_seconds(WATCH_LIMIT));
    return detail;
  }

  ConsoleRollout& rollout_;
  Clock& clock_;
  const RollOut& job_;

  std::optional<Uuid> announced_;
  std::optional<Uuid> waited_for_;
  /// Paces the passes while an operation on record has not started. Its time-out counts from the
  /// first pass that found one missing, for the whole delivery.
  std::optional<Poller> start_wait_;
  int watched_ = 0;
};

}  // namespace

Result<RolledOut> roll_out(ConsoleRollout& rollout, Clock& clock, const RollOut& job) {
  Passes passes(rollout, clock, job);
  for (;;) {
    // No pause is needed here: a pass that gives nothing has either waited for a start or watched
    // an operation to its end.
    if (auto end = TRY(passes.next())) return std::move(*end);
  }
}

}  // namespace corveladm::commands::sso
