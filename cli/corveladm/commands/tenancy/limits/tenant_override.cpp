/*
 * Shows the limits that bind a tenant, with the use and the source of each, and sets or clears the
 * tenant's override. Every command looks up the whole tenant record and not just its id, because
 * each request also names the silo and takes it from that record. A set turns its flags into one
 * mutation, and both changes send their request from a closure given to `confirm_and_run`.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/commands/tenancy/limits/dimensions.hpp"

namespace corveladm::commands {
namespace {

// Heading and rows go through this one format so that their columns line up: the dimension to the
// left in 18 places, the limit and the use to the right in 16 each, the source in 14. These widths
// are minimums, so a longer value shifts the rest of its row and is not cut.
void print_row(const auto& dimension, const auto& limit, const auto& used, const auto& source) {
  println("  {:<18} {:>16} {:>16} {:>14}", dimension, limit, used, source);
}

void print_view(const admin::TenantLimitsView& view) {
  println("Tenant {} limits", view.tenant_id);
  println("  standing: {}", view.standing);
  println("  plan:     {}", text_or(view.plan, "none (may not provision)"));
  // The note stands above the table because it qualifies the `used` figures in it.
  if (!view.usage_certified)
    println("  usage:    not yet reconciled; capped limits refuse until it is");

  print_row("dimension", "limit", "used", "source");
  // Only the limit needs `render`, since it may be "unlimited" and not a number. The rows keep the
  // order in which the view gives them.
  for (const auto& each : view.limits)
    print_row(each.dimension, limits::render(each.limit), each.used, each.source);
}

Result<> tenant_limits_show(Context& ctx, const TenantArg& args) {
  auto client = TRY(ctx.client());
  auto tenant = TRY(args.record(client));

  auto request = client.silo_tenant_limits_view().silo(tenant.silo_id).tenant(tenant.id);
  auto view = TRY(request.send().context("get tenant limits"));
  if (!TRY(emit(ctx.output, view))) print_view(view);
  return {};
}

struct Set {
  MutatingArgs mutating;
  TenantArg tenant;
  limits::MutationFlags flags;

  void declare(Args& a) {
    a.flatten(mutating);
    a.flatten(tenant);
    flags.declare(a,
                  "Remove a dimension from the override so the plan applies to it again, such as "
                  "`--unset instances`. Repeatable");
  }
};

Result<> tenant_limits_set(Context& ctx, const Set& args) {
  auto client = TRY(ctx.client());
  // A faulty set of flags is refused here, before the tenant is looked up and before anything is
  // put up for confirmation.
  auto mutation = TRY(args.flags.mutation());
  auto tenant = TRY(args.tenant.record(client));

  auto request = client.silo_tenant_limit_override_update().silo(tenant.silo_id).tenant(tenant.id);
  Change change{ctx.command, fmt::format("override limits of tenant {}", tenant.id)};
  return ctx.confirm_and_run(args.mutating, change, [&]() -> Result<> {
    auto stored = request.body(mutation).send();
    if (stored) return {};
    // This case is tested before the general one, so that an `--unset` with no override behind it
    // names the tenant and does not read as a failed update.
    if (args.flags.found_nothing_to_unset(stored.error()))
      return fail("tenant {} has no override to unset from", tenant.id);
    return stored.error().context("set tenant limit override");
  });
}

Result<> tenant_limits_clear(Context& ctx, const Confirmed<TenantArg>& args) {
  auto client = TRY(ctx.client());
  auto tenant = TRY(args.target.record(client));

  // This only builds the request. It is sent inside the closure below, so a change that is not
  // confirmed leaves the override in place.
  auto request = client.silo_tenant_limit_override_delete().silo(tenant.silo_id).tenant(tenant.id);
  Change change{ctx.command, fmt::format("remove the limit override of tenant {}", tenant.id)};
  return ctx.confirm_and_run(args.mutating, change,
                             [&] { return request.send().context("clear tenant limit override"); });
}

constexpr Command COMMANDS[] = {
    command<tenant_limits_show>("show",
                                "Show a tenant's limit, usage and binding source per dimension"),
    command<tenant_limits_set>("set",
                               "Override dimensions for one tenant. An override applies in every "
                               "standing, trial included"),
    command<tenant_limits_clear>("clear", "Remove a tenant's override, so its plan applies again"),
};

}  // namespace

constinit const Command TENANT_LIMITS =
    group("limits", "Show a tenant's limits, and override them for that tenant", COMMANDS);

}  // namespace corveladm::commands
