/*
 * Shows and changes what happens to hours whose usage is incomplete. Both commands end in
 * print_policy, because an update answers with the same view as a query. For an update, the action
 * is checked while the arguments are parsed, but the timeout only in policy_set, since whether it
 * is allowed, and its default, depend on the action.
 */
#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/metering/billing/billing.hpp"

namespace corveladm::commands::metering {
namespace {

using Action = admin::IncompleteBillingAction;

Result<Action> parse_incomplete_action(std::string_view text) {
  const auto action = record::from_cli_name<Action>(ascii_lower(text));
  if (!action) return fail("invalid variant: {}", text);
  // The name is one that from_cli_name accepts, so it has to be turned away here to keep it out of
  // an update.
  if (*action == Action::Unknown) {
    return fail("unknown is reserved for forward-compatible API responses");
  }
  return *action;
}

/// In hours.
Result<uint32_t> parse_hold_timeout(std::string_view text) {
  if (!text.ends_with('h') && !text.ends_with('d')) {
    return fail("timeout must be whole hours or days, such as 48h or 3d");
  }

  // Text that is no number becomes 0 and so fails the range check below, as a lone "h" does. The
  // 64-bit type leaves room for the largest 32-bit amount times 24.
  const uint64_t amount = parse_int<uint32_t>(text.substr(0, text.size() - 1)).value_or(0);
  const uint64_t hours = text.ends_with('d') ? amount * 24 : amount;
  // The limits apply after conversion to hours: "3d" gives 72 and "30d" gives 720, which pass,
  // while "1h" and "31d" (744) are refused.
  if (hours < 2 || hours > 30 * 24) return fail("timeout must be between 2h and 30d");
  return static_cast<uint32_t>(hours);
}

void print_policy(const admin::BillingExportPolicyView& view) {
  print_fields({
      {"policy", record::to_json(view.config.incomplete_policy)},
      {"overdue hours", view.overdue_hours},
      {"oldest held hour", time_text(view.oldest_held_hour)},
  });
}

Result<> policy_show(Context& ctx, const SiloArgs& args) {
  return args.run(ctx, &Client::billing_export_policy_view, "show billing hold policy",
                  print_policy);
}

struct Set {
  Uuid silo;
  Action incomplete_action{};
  std::optional<std::string> after;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    a.add(incomplete_action, "--incomplete-action <INCOMPLETE_ACTION>", "",
          parse_incomplete_action);
    a.add(after, "--after <AFTER>",
          "Whole hours, for example 4h or 3d; defaults to 4h for automatic policy");
  }
};

Result<> policy_set(Context& ctx, const Set& args) {
  auto client = TRY(begin_command(ctx));

  admin::BillingExportPolicyRequest policy{.action = args.incomplete_action};
  if (policy.action == Action::FinalizeObserved) {
    policy.timeout_hours = TRY(parse_hold_timeout(args.after.value_or("4h")));
  } else if (args.after) {
    // An --after that would have no effect is refused rather than dropped, so the operator does
    // not believe that a timeout was set.
    return fail("select a recognized policy; --after applies only to automatic finalization");
  }

  auto request = client.billing_export_policy_update().silo(args.silo).body(policy);
  return report(ctx, TRY(request.send().context("set billing hold policy")), print_policy);
}

constexpr Command COMMANDS[] = {command<policy_show>("show"), command<policy_set>("set")};

}  // namespace

constinit const Command POLICY =
    group("policy", "Inspect or change how long incomplete usage remains held", COMMANDS);

}  // namespace corveladm::commands::metering
