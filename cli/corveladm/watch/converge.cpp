/*
 * Follows the server's reconciler until the intent is at its fixed point. watch_converge checks
 * that the reconciler is enabled, wakes it, and then has a Poller call Watch::poll until that
 * returns true or an error. Each poll prints what has changed since the last one, and printing is
 * what tells the Poller of progress, so the stall limit runs from the last line about a step or an
 * idle reason. A failed read goes through ride_out, which decides whether the watch survives it.
 */
#include "corveladm/watch/converge.hpp"

#include <algorithm>
#include <map>

#include "corvel-admin-client/control.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/session/renewal.hpp"

namespace corveladm::intent {
namespace {

using admin::ConvergeStatusView;
using admin::ConvergeStepState;
using admin::ConvergeStepView;

constexpr Duration POLL_INTERVAL = 2s;
// Typed in minutes because the messages print its count() before an "m".
constexpr std::chrono::minutes STALL_LIMIT = 20min;
constexpr std::string_view RESUME_HINT =
    "convergence continues server-side; run `corveladm login`, then watch with: corveladm setup "
    "converge";

std::string step_line(const ConvergeStepView& step) {
  if (!step.detail) return fmt::format("{}", step.state);
  return fmt::format("{} — {}", step.state, *step.detail);
}

// Names the cause for the stall message. Satisfied and not applicable steps are passed over; if no
// other is left, the idle reason stands in, and failing that a fixed text.
std::string first_unconverged(const ConvergeStatusView& status) {
  for (const auto& step : status.steps) {
    if (step.state != ConvergeStepState::Satisfied &&
        step.state != ConvergeStepState::NotApplicable) {
      return fmt::format("{}: {}", step.name, step_line(step));
    }
  }
  return status.idle_reason ? "reconciler idle: " + *status.idle_reason : "no step reported";
}

// The step is matched by the name the server gives it, so the two spellings must agree.
bool channel_publish_blocked(const ConvergeStatusView& status) {
  return std::ranges::any_of(status.steps, [](const ConvergeStepView& step) {
    return step.name == "channel-publish" && step.state == ConvergeStepState::Blocked;
  });
}

class Watch {
 public:
  // The poller and the publisher are held by reference and must outlive the watch.
  Watch(Client client, Poller& poller, uint64_t revision, const ChannelPublisher& publish)
      : client_(std::move(client)), poller_(poller), revision_(revision), publish_(publish) {}

  /// Reads the status once, and says whether the intent has converged.
  Result<bool> poll() {
    const auto status = client_->converge_status_view().send();
    if (!status) {
      TRY(ride_out(status.error()));
      return false;
    }

    // Has to come before the stall check below, as a change found in this very poll restarts the
    // stall time.
    report_changes(*status);
    // A status without a revision counts as current. When waiting for 7, a reported 6 is outdated,
    // and its converged flag is ignored.
    const bool outdated = status->revision && *status->revision < revision_;
    if (status->converged && !outdated) {
      println();
      println("== converge complete: intent revision {} at fixed point ==",
              text_or(status->revision, "?"));
      return true;
    }
    // A poll that publishes is no stall: the publication took the time.
    if (publish_ && !published_ && channel_publish_blocked(*status)) {
      TRY(publish_channel());
      return false;
    }
    if (!poller_.stalled()) return false;
    return fail(
        "converge made no progress for {}m; first unconverged step: {} — converge is re-entrant, "
        "fix the cause and re-run",
        STALL_LIMIT.count(),
        outdated ? fmt::format("no pass toward revision {} reported", revision_)
                 : first_unconverged(*status));
  }

 private:
  /// Whatever is worth printing is progress, and nothing else is.
  void report_changes(const ConvergeStatusView& status) {
    if (status.idle_reason && status.idle_reason != last_idle_) {
      println("  reconciler idle: {}", *status.idle_reason);
      poller_.progressed();
    }
    // Stored even when empty, so a reason that goes away and comes back is printed again.
    last_idle_ = status.idle_reason;

    for (const auto& step : status.steps) {
      const auto line = step_line(step);
      // Stores the new line and compares the old one in a single step. A step not seen before
      // starts with an empty string, so its first line is printed.
      if (std::exchange(printed_[step.name], line) == line) continue;
      println("  {:<18} {}", step.name, line);
      poller_.progressed();
    }
  }

  Result<> publish_channel() {
    println("  publishing the image-dir channel from this machine (corveld cannot see it)");
    TRY(publish_());
    // Set after a success; from then on a step that stays blocked falls under the stall limit
    // again.
    published_ = true;
    // The reconciler looks again on its own schedule if this goes astray.
    client_->converge_wake().send().ignore();
    return {};
  }

  /// Succeeds if the watch can go on after this failed read.
  Result<> ride_out(const Error& error) {
    // Comes first, because a refused credential can be mended here, while other answers from the
    // server end the watch.
    if (credential_refused(error)) return renew_token(error);

    const auto* call = error.find<client::ApiCallError>();
    if (!call || call->kind != client::ApiCallError::Kind::Transport) {
      return error.context(
          "read the converge status; convergence continues server-side; fix the cause, then watch "
          "with: corveladm setup converge");
    }
    // A failed read is no progress, so a server that stays away uses up the same twenty minutes.
    if (!poller_.stalled()) return {};
    return fail(
        "converge made no progress for {}m and {} is not answering: {}; converge is re-entrant, "
        "fix the cause and re-run",
        STALL_LIMIT.count(), client_->base_url(), error);
  }

  // An error from renew() ends the watch with its own context. If renew() returns false, the
  // server's original refusal is reported instead, with the hint on how to resume.
  Result<> renew_token(const Error& refusal) {
    if (!TRY(client_.renew().context("renew the operator token while watching converge; {}",
                                     RESUME_HINT))) {
      return refusal.context(
          fmt::format("{} refused the operator credential while watching converge; {}",
                      client_->base_url(), RESUME_HINT));
    }
    println("  operator token renewed mid-watch");
    return {};
  }

  RenewingClient client_;
  Poller& poller_;
  uint64_t revision_;
  const ChannelPublisher& publish_;
  bool published_ = false;
  std::optional<std::string> last_idle_;
  std::map<std::string, std::string> printed_;  ///< The last line of each step.
};

}  // namespace

Result<> watch_converge(const Client& client, Clock& clock, uint64_t revision,
                        const ChannelPublisher& publish) {
  // This first read is not ridden out: a failure here ends the command before anything has been
  // woken.
  if (!TRY(client.converge_status_view().send().context("read the converge status")).enabled) {
    return fail(
        "the intent reconciler is disabled on this corveld (intent_reconciler.enabled = false); "
        "enable it and restart corveld — new builds default it on");
  }
  TRY(client.converge_wake().send().context("wake the intent reconciler"));
  println("  reconciler woken; watching its step log");

  // pause_first puts the first poll one interval after the wake, which gives the reconciler time
  // to begin.
  Poller poller(clock,
                {.interval = POLL_INTERVAL, .stall_limit = STALL_LIMIT, .pause_first = true});
  Watch watch(client, poller, revision, publish);
  TRY(poller.until([&] { return watch.poll(); }));
  return {};
}

}  // namespace corveladm::intent
