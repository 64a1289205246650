/*
 * Builds the `system` group, mostly from subtrees mounted from other places, and handles one
 * command itself, the per-silo utilization read. That handler picks out one particular refusal to
 * explain in plain words, and passes other failures on with the request path as context.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-client-core/error.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/network/commands.hpp"
#include "corveladm/commands/system/commands.hpp"
#include "corveladm/commands/tenancy/commands.hpp"

namespace corveladm::commands {
namespace {

Result<> system_utilization_v1(Context& ctx) {
  auto reply = TRY(ctx.client()).system_utilization_silo_list().send();
  // Only the control plane's own refusal says so; a proxy's says nothing of the kind.
  const auto* refusal = reply ? nullptr : client::error_reply(reply.error());
  // All the conditions must hold. A 503 that is not a record, another status, or a failure with no
  // error reply falls through to the general error below.
  if (refusal && refusal->status == 503 && refusal->is_record) {
    return fail(
        "per-silo utilization is not available: the control plane does not account for it yet. "
        "The cluster is not at fault.");
  }
  // This moves from `reply`, so it has to stay after the last look at its error.
  const auto silos = TRY(std::move(reply).context("GET /v1/system/utilization/silos"));
  if (TRY(emit(ctx.output, silos))) return {};

  println("Utilization (silos: {}):", silos.size());
  for (const auto& silo : silos) println("  {}  {}", silo.id, silo.name);
  return {};
}

// The mounted commands are merely declared here. A constant expression can take their addresses
// but not read their values, so this table does not depend on which file is initialized first.
constexpr Command COMMANDS[] = {
    mount(EXTERNAL_SUBNET),
    mount(SYSTEM_NICS),
    command<system_utilization_v1>("utilization",
                                   "Fetch per-silo utilization. Not available yet: the control "
                                   "plane does not account for quota, so this cannot answer"),
    mount(DHCP_LEASE_SHOW),
    mount(USER_GRANT),
    mount(USER_REVOKE),
    mount(SYSTEM_TENANT),
};

}  // namespace

constinit const Command SYSTEM =
    group("system", "Fleet-wide operator reads and user capabilities", COMMANDS)
        .details(
            "Fleet-admin operator commands. Capability-gated; callers without the right "
            "capability see 404 NotFound.");

}  // namespace corveladm::commands
