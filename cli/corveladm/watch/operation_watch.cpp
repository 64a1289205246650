/*
 * Polls an operation every two seconds, prints each new state, and returns once the state is
 * final, with an error unless it is a success.
 */
#include "corveladm/watch/operation_watch.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-cli-core/print.hpp"

namespace corveladm {

Result<> watch_operation(const Client& client, Uuid id, Clock& clock) {
  using enum admin::OperationState;
  // Empty at first, so the first state read differs from it and is printed.
  std::optional<admin::OperationState> printed;

  TRY(poll_until(clock, {.interval = 2s}, [&]() -> Result<bool> {
    const auto state =
        TRY(client.operation_view().operation_id(id).send().context("get operation")).state;
    if (std::exchange(printed, state) != state) println("  operation {}: {}", id, state);

    // A state named neither here nor below counts as a failure.
    if (state == Pending || state == Running || state == Unwinding) return false;
    if (state == Succeeded || state == Done) return true;
    return fail("operation {} ended {}; inspect with: corveladm operation show {}", id, state, id);
  }));
  return {};
}

}  // namespace corveladm
