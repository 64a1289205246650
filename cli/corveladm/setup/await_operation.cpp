#include "corveladm/setup/await_operation.hpp"

#include <iostream>
#include <optional>

#include "corvel-admin-client/control.hpp"
#include "corvel-client-core/error.hpp"

namespace corveladm::setup {

Result<admin::OperationState> AdminOperationSource::state(const Uuid& operation) {
  return TRY(client_->operation_view().operation_id(operation).send()).state;
}

Result<> await_pivot_operation(OperationSource& source, const Uuid& operation,
                               std::string_view label, Clock& clock, std::ostream& out) {
  using enum admin::OperationState;
  const auto deadline = clock.monotonic() + OPERATION_WAIT_LIMIT;
  const auto before_deadline = [&] { return clock.monotonic() < deadline; };
  std::optional<admin::OperationState> shown;

  while (true) {
    auto state = source.state(operation);
    if (!state) {
      const Error& error = state.error();
      if (before_deadline() && client::unanswered(error)) {
        clock.sleep(OPERATION_POLL_PAUSE);
        continue;
      }
      if (before_deadline() && credential_refused(error)) {
        const bool renewed = TRY(source.renew().context(
            "renew the operator token while polling the {} operation", label));
        if (renewed) {
          out << fmt::format("    {}: operator token renewed mid-poll\n", label);
          continue;
        }
      }
      return error.context(fmt::format("poll the {} operation", label));
    }

    if (std::exchange(shown, *state) != *state) out << fmt::format("    {}: {}\n", label, *state);
    switch (*state) {
      case Pending:
      case Running:
      case Unwinding:
      case Done:
        if (!before_deadline())
          return fail(
              "{} did not reach a terminal state within {}s; inspect with: corveladm operation "
              "show {}",
              label, OPERATION_WAIT_LIMIT.count(), operation);
        clock.sleep(OPERATION_POLL_PAUSE);
        break;
      case Succeeded:
        return {};
      case Stuck:
      case Failed:
      case Unwound:
        return fail("{} ended {}; inspect with: corveladm operation show {}", label, *state,
                    operation);
    }
  }
}

Result<> await_pivot_operation(const Client& client, const Uuid& operation,
                               std::string_view label) {
  AdminOperationSource source(client);
  return await_pivot_operation(source, operation, label, system_clock(), std::cout);
}

}  // namespace corveladm::setup
