#include "corveladm/commands/setup/setup.hpp"

#include <new>

#include "corvel-cli-core/print.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/setup/commands.hpp"
#include "corveladm/setup/answers_road.hpp"
#include "corveladm/setup/block_on.hpp"
#include "corveladm/setup/destroy.hpp"
#include "corveladm/setup/flag_derived.hpp"
#include "corveladm/setup/intent.hpp"

namespace corveladm::setup {

Result<> run(SetupOpts opts, SetupPhase phase) {
  if (phase == SetupPhase::Converge && !opts.channel_url && !opts.channel && !opts.image_dir) {
    if (auto url = block_on([] { return cluster_channel_upstream_url(); })) {
      println("  channel {}  (cluster config channel.upstream_url)", *url);
      opts.channel_url = std::move(url);
    }
  }

  if (opts.answers) {
    const auto path = *opts.answers;
    const auto answers = TRY(load_answers(path));
    return run_answers(answers, path.string(), std::move(opts), phase);
  }

  if (phase == SetupPhase::Converge) {
    auto committed = block_on([] { return committed_intent_answers(); });
    if (!committed) {
      return fail(
          "setup converge could not consult the control plane for the committed answers: {}\n"
          "  pass --answers <file> (the committed document) or repair the corveladm session "
          "first",
          committed.error().joined());
    }
    if (*committed)
      return run_answers((*committed)->answers, (*committed)->source, std::move(opts), phase);
  }
  return run_flag_derived(std::move(opts), std::nullopt, std::nullopt, phase,
                          TRY(LiveSetupHost::open()));
}

}  // namespace corveladm::setup

namespace corveladm::commands {
namespace {

/// Runs one phase to its end. Whatever escapes it as an exception is reported as an error.
Result<> run_setup_phase(Context& ctx, const setup::SetupOpts& args, setup::SetupPhase phase) {
  TRY(ctx.output.format());
  try {
    return setup::run(args, phase);
  } catch (const std::bad_alloc&) {
    throw;  // the program's own out-of-memory error
  } catch (const std::exception& problem) {
    return fail("setup task panicked: {}", problem.what());
  }
}

Result<> setup_apply(Context& ctx, const setup::SetupOpts& args) {
  return run_setup_phase(ctx, args, setup::SetupPhase::Apply);
}

Result<> setup_bootstrap(Context& ctx, const setup::SetupOpts& args) {
  return run_setup_phase(ctx, args, setup::SetupPhase::Bootstrap);
}

Result<> setup_converge(Context& ctx, const setup::SetupOpts& args) {
  return run_setup_phase(ctx, args, setup::SetupPhase::Converge);
}

struct Destroy {
  bool dry_run = false;
  bool yes = false;

  void declare(Args& a) {
    a.add(dry_run, "--dry-run", "Print the teardown diff; change nothing");
    a.add(yes, "--yes", "Skip the confirmation prompt (for automation)").alias("--force");
  }
};

Result<> setup_destroy(Context& ctx, const Destroy& args) {
  TRY(ctx.output.format());
  return setup::destroy(args.dry_run, args.yes);
}

constexpr std::string_view DESTROY_ABOUT =
    "Tear down the control-plane zones + agents this headnode's `apply` created (plan-by-default; "
    "prompts unless `--yes`)";

constexpr Command COMMANDS[] = {
    command<setup_apply>("apply",
                         "Provision the control-plane zones + agents on this headnode (genesis "
                         "bootstrap + intent convergence in one run)"),
    command<setup_bootstrap>(
        "bootstrap",
        "Genesis bootstrap: platform image, founder FDB + corveld zones, GZ agents, auth mint, "
        "founder CN approval + answers import (the intent commit), the answers-requested DNS "
        "server + first certificate, and the mandatory D6 founder pivot. Re-runnable from any "
        "interruption up to the pivot; refuses to re-run past it — continue with `setup converge`. "
        "(S1 of docs/design/installer-bootstrap-convergence-split.md.)"),
    command<setup_converge>(
        "converge",
        "Converge observed state toward the committed cluster intent: clickhouse, DNS/certificate "
        "re-proof, dorvad, booter, boot policy. Every step is re-entrant, so converge may be "
        "invoked on any coherent deployment state — the forward path for a genesis interrupted "
        "after the founder pivot"),
    command<setup_destroy>("destroy", DESTROY_ABOUT)
        .long_about(
            "Tear down the control-plane zones + agents this headnode's `apply` created "
            "(plan-by-default; prompts unless `--yes`).\n\nDiscovery-driven: it takes NO resource "
            "flags. It probes the host for every resource `apply` could have created and tears "
            "down whatever is actually present, so stale/changed config or a mismatch with the "
            "flags used at apply time cannot misdirect the teardown."),
};

}  // namespace

constinit const Command SETUP =
    group("setup", "Bring up the control plane on this headnode", COMMANDS)
        .details(
            "Bring up the control plane on this headnode: install the signed zone images, "
            "quarn-create the fdb / corveld(+adminui) / dorvad / clickhouse zones with first-boot "
            "metadata + health gates, and install the GZ agents. Single-node; assumes the `zones` "
            "pool + admin nic_tag already exist.");

}  // namespace corveladm::commands
