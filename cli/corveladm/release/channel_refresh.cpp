/*
 * Asks the control plane to publish the upstream channel in the cluster and follows the operation
 * to its end. `refresh_channel` starts it or attaches to one already running, then polls with
 * `refresh_operation_complete`, which sorts each state into ended well, still going or ended
 * badly. With `no_wait` it stops after the start, and success then means only that the operation
 * exists.
 */
#include "corveladm/release/channel_refresh.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/core.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/error.hpp"

namespace corveladm::release {

Result<bool> refresh_operation_complete(admin::OperationState state) {
  using enum admin::OperationState;
  switch (state) {
    case Succeeded:
      return true;
    case Pending:
    case Running:
    case Unwinding:
    case Done:
      return false;
    // These states leave the switch for the failure below, so polling does not go on until the
    // timeout for an operation that has already ended badly or is stuck.
    case Stuck:
    case Failed:
    case Unwound:
      break;
  }
  return fail("channel publish operation ended {}", state);
}

Result<> refresh_channel(std::optional<std::string> revision, const Client& client, bool no_wait,
                         Clock& clock) {
  const admin::ChannelRefreshRequest body{.revision = std::move(revision)};
  auto started = client.channel_refresh().body(body).send();
  if (!started) {
    // A reply with a structured body is reported by its status and the server's own message. Other
    // errors, such as a lost connection, keep their original error with context added.
    if (const auto* refusal = client::error_reply(started.error()); refusal && refusal->is_record)
      return fail("the server refused the channel refresh ({}): {}", refusal->status,
                  refusal->body.message);
    return started.error().context("start the in-cluster channel publish");
  }

  const auto id = started->operation_id;
  if (started->already_running)
    println("channel {} is already publishing from {}; attaching to operation {}", started->channel,
            started->upstream_url, id);
  else
    println("publishing channel {} in-cluster from {} (operation {})", started->channel,
            started->upstream_url, id);
  if (no_wait) {
    println("operation {}; inspect with: corveladm operation show {}", id, id);
    return {};
  }

  std::optional<admin::OperationState> shown;
  const bool finished =
      TRY(poll_until(clock, {.interval = 5s, .timeout = 3600s}, [&]() -> Result<bool> {
        const auto state = TRY(client.operation_view().operation_id(id).send().context(
                                   "poll the channel publish operation"))
                               .state;
        const bool complete = TRY(refresh_operation_complete(state).context(
            fmt::format("inspect with: corveladm operation show {}", id)));
        if (complete) return true;
        // `exchange` stores the new state and compares the old one, so a line appears only on a
        // change: pending, pending, running prints two lines. `shown` starts empty, so the first
        // unfinished state is always printed.
        if (std::exchange(shown, state) != state) println("  channel publish: {}", state);
        return false;
      }));
  // False means that the hour ran out. Nothing here cancels the operation, so the message gives
  // its id for looking it up later.
  if (!finished)
    return fail(
        "timed out waiting for channel publish operation {}; inspect with: corveladm "
        "operation show {}",
        id, id);
  println(
      "channel {} published in-cluster; booter mirrors refresh within ~2 minutes and CNs "
      "fetch from their booter.",
      started->channel);
  return {};
}

}  // namespace corveladm::release
