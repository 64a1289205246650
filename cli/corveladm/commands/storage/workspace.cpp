/*
 * Sets and reads the storage quota of one workspace through the storage daemon. Set turns the byte
 * limit into a request that either stores a cap or clears it, and shows the workspace that the
 * daemon returns. Get prints usage beside the limits, for bytes and for objects, unless `emit` has
 * already written the record.
 */
#include <limits>

#include "corvel-base/text.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/storage/commands.hpp"
#include "corveladm/commands/storage/daemon.hpp"

namespace corveladm::commands {
namespace {

// The largest signed 64-bit value serves as a sentinel on the command line. It is translated into
// a clear request and is not sent as a cap.
constexpr int64_t NO_CAP = std::numeric_limits<int64_t>::max();

struct Set {
  std::string name;
  int64_t limit_bytes = 0;

  void declare(Args& a) {
    a.add(name, "<NAME>",
          "Workspace name (e.g. `t-deadbeefdeadbeefdeadbeefdeadbeef`). Only workspaces minted by "
          "corveld are quota-keyed; legacy workspaces (`dorvad-adm`-created names) return 400 "
          "WorkspaceNotQuotaAccounted");
    a.add(limit_bytes, "--limit-bytes <LIMIT_BYTES>",
          "Cap in bytes. Pass `9223372036854775807` (i64::MAX) to effectively remove the cap. "
          "There is no `delete` subcommand — the new wire has no \"no quota\" notion; this "
          "sentinel is the explicit no-cap idiom");
  }
};

Result<> workspace_quota_set(Context& ctx, const Set& args) {
  // Zero passes and is sent as a cap of 0 bytes; it does not mean "no cap".
  if (args.limit_bytes < 0) return fail("limit_bytes must not be negative");
  // Exactly one of the two fields carries the request. A limit of 1000 gives `clear_quota_bytes`
  // false and `quota_bytes` 1000; `NO_CAP` gives `clear_quota_bytes` true and leaves `quota_bytes`
  // as it was initialized.
  dorvad::WorkspaceQuotaRequest request{.clear_quota_bytes = args.limit_bytes == NO_CAP};
  if (!request.clear_quota_bytes) request.quota_bytes = args.limit_bytes;

  // A field selection that does not fit the returned record must fail before the quota is changed,
  // not while the result is being shown.
  TRY(check_fields<dorvad::Workspace>(ctx.output));
  const auto daemon = TRY(storage_daemon(ctx));
  return show_result(
      ctx.output,
      TRY(daemon.put_workspace_quota(args.name, request).context("set workspace quota")));
}

struct Get {
  std::string name;

  void declare(Args& a) {
    a.add(name, "<NAME>", "Workspace name (e.g. `t-deadbeefdeadbeefdeadbeefdeadbeef`)");
  }
};

Result<> workspace_quota_get(Context& ctx, const Get& args) {
  const auto daemon = TRY(storage_daemon(ctx));
  const auto workspace = TRY(daemon.get_workspace_quota(args.name).context("get workspace quota"));

  if (TRY(emit(ctx.output, workspace))) return {};
  println("Workspace {}", args.name);
  println("  used_bytes: {}", workspace.used_bytes);
  // A limit that is absent from the record prints as "unlimited", while a cap of 0 prints as 0.
  println("  quota_bytes: {}", text_or(workspace.quota_bytes, "unlimited"));
  println("  used_objects: {}", workspace.used_objects);
  println("  quota_objects: {}", text_or(workspace.quota_objects, "unlimited"));
  return {};
}

constexpr Command QUOTA_COMMANDS[] = {
    command<workspace_quota_set>("set", "Set (or replace) the workspace's storage cap, in bytes"),
    command<workspace_quota_get>(
        "get", "Read the workspace's live usage + configured limit (both in bytes)"),
};

constexpr Command COMMANDS[] = {
    group("quota", "Manage per-workspace storage quotas", QUOTA_COMMANDS),
};

}  // namespace

constinit const Command WORKSPACE =
    group("workspace", "Manage storage workspaces and their quotas", COMMANDS)
        .details(
            "Manage individual storage workspaces on dorvad (operator-only). Today this is just "
            "per-workspace quotas; the broader buckets / users / policies surface stays on "
            "admin-backend.");

}  // namespace corveladm::commands
