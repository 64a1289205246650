/*
 * Walks the resource tree twice for an operation that goes ahead: first with applying off, to get
 * a plan to print and ask about, then with it on, to act. A plan with duplicate ids is refused
 * before it is printed, and a declined question returns before the second walk.
 */
#include "host-resources/setup.hpp"

#include <algorithm>
#include <cstdio>

namespace host_resources::setup {
namespace {

void say(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed at once, so that the line is not held back in the buffer when stdout is a pipe.
  std::fflush(stdout);
}

bool any(const std::vector<ChangeSet>& plan, bool (ChangeSet::*test)() const) {
  return std::ranges::any_of(plan, [&](const ChangeSet& set) { return (set.*test)(); });
}

// A missing callback is an error rather than a no, so the caller can tell it from `Declined`.
Result<bool> ask(const Confirm& confirm, std::string_view question) {
  if (!confirm) return corvel::fail("nothing here can ask for a confirmation");
  return confirm(question);
}

}  // namespace

Result<std::vector<ChangeSet>> Setup::plan_changes(bool teardown) const {
  auto plan = TRY(root.plan(teardown, false, {}));
  // The applying pass goes straight to `root` without this check, so `apply` and `destroy` must
  // both plan through here first.
  TRY(ChangeSet::check_unique_ids(plan));
  return plan;
}

Result<Outcome> Setup::apply(bool assume_yes, const Confirm& confirm) const {
  const auto plan = TRY(plan_changes(false));
  change::print_changes(plan);

  if (!assume_yes && any(plan, &ChangeSet::has_destructive)) {
    const bool yes = TRY(ask(confirm, "Apply the changes above? This modifies existing resources.")
                             .context("apply "
                                      "confirmation"));
    if (!yes) {
      say("aborted; nothing was changed.\n");
      return Outcome::Declined;
    }
  }
  TRY(root.plan(false, true, {}));
  // Judged by the plan that was printed, not by what the second pass found.
  return any(plan, &ChangeSet::has_changes) ? Outcome::Applied : Outcome::NothingToDo;
}

Result<Outcome> Setup::destroy(bool assume_yes, const Confirm& confirm) const {
  const auto plan = TRY(plan_changes(true));
  change::print_changes(plan);

  // Unlike `apply`, an empty plan ends here without an applying pass.
  if (!any(plan, &ChangeSet::has_changes)) {
    say("nothing to destroy.\n");
    return Outcome::NothingToDo;
  }
  if (!assume_yes) {
    const bool yes = TRY(ask(confirm, "Tear down the resources above? This is destructive.")
                             .context("destroy "
                                      "confirmation"));
    if (!yes) {
      say("aborted; nothing was changed.\n");
      return Outcome::Declined;
    }
  }
  TRY(root.plan(true, true, {}));
  say("teardown complete.\n");
  return Outcome::Applied;
}

}  // namespace host_resources::setup
