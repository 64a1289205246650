/*
 * Shows a silo's trial plan, standard plan and default project cap, and changes dimensions of one
 * of them. An update sends all three sets, so `set` first reads the current ones, lays the given
 * flags over the set that `--plan` picks and returns the rest as they came. The reading is shared
 * by both commands through `silo_limits`.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corvel-record/table.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"
#include "corveladm/commands/tenancy/limits/dimensions.hpp"

namespace corveladm::commands {

/// One of a silo's three sets of limits.
enum class PlanArg { Trial, Standard, DefaultProjectCap };
CORVEL_DESCRIBED_ENUM(PlanArg);
CORVEL_ENUM(PlanArg, MEMBER(Trial, "trial"), MEMBER(Standard, "standard"),
            MEMBER(DefaultProjectCap, "default_project_cap")
                .doc("The cap a project with none of its own gets"));

namespace {

Result<admin::SiloLimits> silo_limits(const Client& client, Uuid silo) {
  return client.system_silo_limits_view().silo(silo).send().context("get silo limits");
}

Result<> silo_limits_show(Context& ctx, const SiloArg& args) {
  auto client = TRY(ctx.client());
  auto silo = TRY(args.id(client));
  auto plans = TRY(silo_limits(client, silo));
  if (TRY(emit(ctx.output, plans))) return {};

  // `print_table` takes patches. The two plans are full sets of limits and go through `as_patch`,
  // while the project cap is a patch already and is passed as it is.
  limits::print_table(fmt::format("Silo {} limits", silo),
                      {{"trial", limits::as_patch(plans.trial)},
                       {"standard", limits::as_patch(plans.standard)},
                       {"project cap", plans.default_project_cap}});
  return {};
}

struct Set {
  MutatingArgs mutating;
  SiloArg silo;
  PlanArg plan{};
  limits::LimitFlags flags;

  void declare(Args& a) {
    a.flatten(mutating);
    a.flatten(silo);
    a.add(plan, "--plan <PLAN>");
    a.flatten(flags);
  }

  /// A change carries all three plans, so the other two go back as they were read.
  admin::NewSiloLimits applied_to(admin::SiloLimits plans) const {
    // `plans` is a copy of the caller's value, so it can be changed in place. With `--plan
    // standard --instances 4`, only the second test matches: the standard plan gets 4 instances,
    // and the trial plan and the project cap stay as they were read.
    if (plan == PlanArg::Trial) flags.apply_to(plans.trial);
    if (plan == PlanArg::Standard) flags.apply_to(plans.standard);
    if (plan == PlanArg::DefaultProjectCap) flags.apply_to(plans.default_project_cap);
    // The values are matched by position. The trial and standard plans share one type, so a
    // swapped pair would still compile and store each plan as the other.
    return {plans.default_project_cap, plans.standard, plans.trial};
  }
};

Result<> silo_limits_set(Context& ctx, const Set& args) {
  auto client = TRY(ctx.client());
  // Without this test an update with no limit flags would send the three sets back unchanged. It
  // comes before the silo is looked up.
  if (args.flags.is_empty()) return fail("name at least one limit to set, such as --instances 4");
  auto silo = TRY(args.silo.id(client));
  auto plans = args.applied_to(TRY(silo_limits(client, silo)));

  auto request = client.system_silo_limits_update().silo(silo).body(plans);
  Change change{ctx.command, fmt::format("change the {} limits of silo {}", args.plan, silo)};
  return ctx.confirm_and_run(args.mutating, change, [&]() -> Result<> {
    // `TRY` passes a failure on. Whatever the reply carries is dropped, as the closure returns
    // only success or an error.
    TRY(request.send().context("set silo limits"));
    return {};
  });
}

constexpr Command COMMANDS[] = {
    command<silo_limits_show>("show",
                              "Show a silo's trial and standard plans and its default project cap"),
    command<silo_limits_set>("set", "Change dimensions of one of a silo's plans"),
};

}  // namespace

constinit const Command SILO_LIMITS =
    group("limits", "Show and set the silo's trial and standard limit plans (RFD 00036)", COMMANDS);

}  // namespace corveladm::commands
