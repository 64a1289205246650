#include "corvel-base/text.hpp"
#include "corveladm/commands/nodes/boot.hpp"

namespace corveladm::commands {
namespace {

Result<> print_boot_policy(const admin::BootPolicy& policy, const OutputArgs& output) {
  if (TRY(emit(output, policy))) return {};

  const auto& kernel_args = policy.enrollment_kernel_args;
  const size_t allowed = policy.allowlist.size();
  println("BootPolicy (site)");
  println("  auto_enroll:            {}", policy.auto_enroll);
  println("  enrollment_pi:          {}", text_or(policy.enrollment_pi, "-"));
  println("  enrollment_kernel_args: {}", kernel_args.empty() ? "-" : join(kernel_args, " "));
  println("  allowlist:              {} entr{}", allowed, allowed == 1 ? "y" : "ies");
  println("  admin_network:          {}", policy.admin_network ? "configured" : "-");
  return {};
}

Result<> cn_boot_policy_show(Context& ctx) {
  return print_boot_policy(TRY(read_boot_policy(TRY(ctx.client()))), ctx.output);
}

struct Set {
  std::optional<std::string> enrollment_pi;
  std::optional<bool> auto_enroll;
  std::optional<std::vector<std::string>> enrollment_kernel_args;

  void declare(Args& a) {
    a.add(enrollment_pi, "--enrollment-pi <ENROLLMENT_PI>", "PI stamp served to enrolling nodes");
    a.add(auto_enroll, "--auto-enroll <AUTO_ENROLL>",
          "Enable or disable auto-enroll of discovered nodes");
    a.add(enrollment_kernel_args, "--enrollment-kernel-arg <ENROLLMENT_KERNEL_ARGS>",
          "Replace the enrollment kernel args (repeatable; omit to leave unchanged)");
  }
};

Result<> cn_boot_policy_set(Context& ctx, const Set& args) {
  if (!args.enrollment_pi && !args.auto_enroll.has_value() && !args.enrollment_kernel_args) {
    return fail(
        "nothing to change: pass --enrollment-pi, --auto-enroll, and/or --enrollment-kernel-arg");
  }
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());

  auto policy = TRY(read_boot_policy(client));
  if (args.enrollment_pi) policy.enrollment_pi = args.enrollment_pi;
  if (args.auto_enroll.has_value()) policy.auto_enroll = *args.auto_enroll;
  if (args.enrollment_kernel_args) policy.enrollment_kernel_args = *args.enrollment_kernel_args;

  auto request = client.cn_boot_policy_update().body(policy);
  return print_boot_policy(TRY(request.send().context("cn-boot policy put")), ctx.output);
}

constexpr Command COMMANDS[] = {
    command<cn_boot_policy_show>("show", "Show the site-wide boot policy"),
    command<cn_boot_policy_set>(
        "set",
        "Update boot-policy fields. Unspecified fields are preserved (the allowlist and admin "
        "network are only editable via the API for now)"),
};

}  // namespace

Result<admin::BootPolicy> read_boot_policy(const Client& client) {
  return client.cn_boot_policy_view().send().context("cn-boot policy get");
}

constinit const Command CN_BOOT_POLICY =
    group("policy", "Site-wide boot policy (enrollment PI, auto-enroll)", COMMANDS);

}  // namespace corveladm::commands
