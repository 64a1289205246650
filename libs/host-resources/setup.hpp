// Where a set of host resources meets the operator: plan, print, confirm, then apply or destroy.
//
//   Setup setup;
//   setup.root.add(agent_group(host, "metrics", entry, {{"file:/etc/metrics.env"}}));
//   switch (TRY(setup.apply(args.yes, corvel::cli::prompt_key_confirmation))) { ... }
//
// Each call plans from the live host afresh, and the applying pass reads the host once more, so
// it acts on what it finds then. A plan that only creates is applied without asking. There is no
// rollback: a failed apply leaves what it did, and the next apply converges from there.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "host-resources/resources/group.hpp"

namespace host_resources::setup {

using change::ChangeSet;
using corvel::Result;
using resources::group::ResourceGroup;

/// How a call ended that did not fail. A declined confirmation changed nothing, and the caller
/// must not go on as if it had been applied.
enum class Outcome { Applied, Declined, NothingToDo };

/// A yes-or-no question whose default is no, handed in by the program, which knows its terminal.
/// Without one, a question that must be asked fails.
using Confirm = std::function<Result<bool>(std::string_view question)>;

class Setup {
 public:
  Setup() = default;

  /// Named "setup"; callers append resources and groups in the order in which they apply.
  ResourceGroup root{"setup"};

  /// The plan, unprinted and unapplied.
  Result<std::vector<ChangeSet>> plan_changes(bool teardown) const;

  /// Prints the plan; asks before it modifies or removes anything, unless `assume_yes`. Nothing
  /// to do still makes the applying pass, and answers `NothingToDo`.
  Result<Outcome> apply(bool assume_yes, const Confirm& confirm = {}) const;

  /// Prints the plan of the teardown; asks unless `assume_yes`; removes the last-added first.
  Result<Outcome> destroy(bool assume_yes, const Confirm& confirm = {}) const;
};

}  // namespace host_resources::setup
