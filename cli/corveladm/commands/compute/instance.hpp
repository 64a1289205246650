// What the subcommands of `instance` share, and those of them that have a file of their own.
#pragma once

#include "corveladm/commands/command.hpp"
#include "corveladm/resolve/compute.hpp"
#include "corveladm/resolve/scope_args.hpp"

namespace corveladm::commands {

/// The instance that a command works on, and the flags that narrow the search for it.
struct InstanceArgs {
  Ref ref;
  InstanceScopeArgs scope;

  void declare(Args& a);
  Result<admin::Instance> resolved(const Client& client) const;
};

/// Prints an instance that was created or changed. Ask `check_instance_fields` before the change.
Result<> show_changed_instance(Context& ctx, const admin::Instance& instance);
Result<> check_instance_fields(const OutputArgs& output);

extern const Command INSTANCE_CREATE;
extern const Command INSTANCE_MIGRATE;
extern const Command INSTANCE_MOVE_TO_DORVABLOCK;

}  // namespace corveladm::commands
