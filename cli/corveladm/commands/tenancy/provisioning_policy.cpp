/*
 * Shows a silo's provisioning policy and changes its instance sizing mode. An update sends the
 * whole policy, so `set` reads the current one, replaces that single field and sends the rest
 * back, which keeps the free-form limits and the rate card. Both commands end in `show_policy`, so
 * a set prints the policy that the server returned and not the one that was sent.
 */
#include "corvel-admin-client/tenancy.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/tenancy/commands.hpp"

namespace corveladm::commands {
namespace {

using Policy = admin::SiloProvisioningPolicy;

void print_free_form_limits(const std::optional<admin::FreeFormLimits>& limits) {
  if (!limits) return println("free-form limits: none");

  println("free-form limits: disk {} GiB min, {} GiB per GiB of memory", limits->disk_gib_min,
          limits->disk_gib_per_memory_gib);
  // One indented line for each tier: a tier of 4 vCPUs with 8 as its minimum and 32 as its maximum
  // prints `4 vCPU: 8-32 GiB memory`. With no tiers, only the disk line above appears.
  for (const auto& tier : limits->cpu_tiers)
    println("  {} vCPU: {}-{} GiB memory", tier.cpu, tier.memory_gib_min, tier.memory_gib_max);
}

void print_rate_card(const std::optional<admin::SiloRateCard>& card) {
  if (!card) return println("rate card: none");

  // The two replicated disk prices are optional and print as `unpriced` when absent, so a missing
  // price is not taken for a price of zero.
  println(
      "rate card ({}/hour): cpu {}, memory GiB {}, local disk GiB {}, replicated standard disk GiB "
      "{}, replicated performance disk GiB {}",
      card->currency, card->cpu_per_hour, card->memory_gib_per_hour, card->local_disk_gib_per_hour,
      card->replicated_standard_disk_gib_per_hour.value_or("unpriced"),
      card->replicated_performance_disk_gib_per_hour.value_or("unpriced"));
}

Result<> show_policy(const OutputArgs& output, const Policy& policy) {
  if (TRY(emit(output, policy))) return {};

  println("instance sizing: {}", policy.instance_sizing);
  print_free_form_limits(policy.free_form_limits);
  print_rate_card(policy.rate_card);
  return {};
}

Result<Policy> read_policy(const Client& client, Uuid silo) {
  return client.silo_provisioning_policy_view().silo_id(silo).send().context(
      "get provisioning policy");
}

Result<> silo_provisioning_policy_show(Context& ctx, const SiloArg& args) {
  auto client = TRY(ctx.client());
  // The inner `TRY` resolves the silo and the outer one reads its policy. A failure in either
  // returns before anything is printed.
  return show_policy(ctx.output, TRY(read_policy(client, TRY(args.id(client)))));
}

struct Set {
  SiloArg silo;
  admin::InstanceSizingMode instance_sizing{};

  void declare(Args& a) {
    a.flatten(silo);
    a.add(instance_sizing, "--instance-sizing <INSTANCE_SIZING>",
          "Which instance sizing forms the silo's tenants may use");
  }
};

Result<> silo_provisioning_policy_set(Context& ctx, const Set& args) {
  // The enum has an `Unknown` member that is no mode a silo can be given. It is refused here,
  // before a client is made, with the modes that can be chosen.
  if (args.instance_sizing == admin::InstanceSizingMode::Unknown)
    return fail(
        "`unknown` is not a settable sizing mode; choose one of package-only, free-form-only, "
        "package-or-free-form");
  // Checked ahead of the update, so a bad format cannot turn a policy that was already changed
  // into a reported failure.
  TRY(ctx.output.format());

  auto client = TRY(ctx.client());
  auto silo = TRY(args.silo.id(client));
  auto policy = TRY(read_policy(client, silo));
  policy.instance_sizing = args.instance_sizing;

  auto request = client.silo_provisioning_policy_update().silo_id(silo).body(policy);
  return show_policy(ctx.output, TRY(request.send().context("set provisioning policy")));
}

constexpr Command COMMANDS[] = {
    command<silo_provisioning_policy_show>(
        "show",
        "Show the silo's current provisioning policy (the product default when none has been set)"),
    command<silo_provisioning_policy_set>("set",
                                          "Set the silo's provisioning policy. Operator-only"),
};

}  // namespace

constinit const Command SILO_PROVISIONING_POLICY = group(
    "provisioning-policy", "View and set the silo's instance-sizing provisioning policy", COMMANDS);

}  // namespace corveladm::commands
