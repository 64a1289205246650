#include "corveladm/commands/setup/setup.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-config-core/preview/preview.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-facts/gather.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/setup/block_on.hpp"
#include "corveladm/commands/setup/commands.hpp"
#include "corveladm/commands/setup/destroy.hpp"
#include "corveladm/commands/setup/flag_derived.hpp"
#include "corveladm/commands/setup/intent.hpp"
#include "corveladm/commands/setup/run_args.hpp"
#include "host-resources/resources/real_host.hpp"

namespace corveladm::commands {
namespace {

using corvel::config::Answers;
using corvel::config::Facts;
using corvel::config::Plan;

/// The plan cannot show a key that the reader passed over, and a misspelled `select` would give
/// every disk to the pool.
void warn_of_unknown_keys(std::string_view text) {
  auto document = record::from_json(text);
  if (!document) return;

  for (const auto& finding : corvel::config::unknown_fields(*document)) {
    eprintln("warning: {}: {}", finding.path, finding.message);
  }
}

/// Far more than the largest data center needs.
constexpr size_t LARGEST_DOCUMENT = 16 << 20;

Result<Answers> load_answers(const Path& path) {
  auto text = TRY(read_text(path, LARGEST_DOCUMENT).context("reading answers document {}", path));
  auto answers =
      TRY(corvel::config::answers_from_text(text).context("parsing answers document {}", path));
  warn_of_unknown_keys(text);
  return answers;
}

Result<Facts> load_facts(const std::optional<Path>& path) {
  if (!path) {
    return corvel_facts::gather().context(
        "gathering facts from this machine (pass --facts <file> to preview off-node)");
  }

  auto text = TRY(read_text(*path, LARGEST_DOCUMENT).context("reading facts document {}", *path));
  return corvel::config::facts_from_text(text).context("parsing facts document {}", *path);
}

bool owns_addresses(const Plan& plan) {
  const auto* admin = plan.admin_network();
  return admin && admin->infra_range;
}

/// The confirm gate: prints the plan, and gives it only if nothing stands in its way.
Result<Plan> previewed_plan(const Answers& answers, std::string_view source,
                            const setup::SetupOpts& opts) {
  if (auto knobs = opts.plan_knobs(); !knobs.empty()) {
    return fail(
        "--answers is the whole plan; it cannot be combined with the flag-derived plan knobs: {}",
        join(knobs, ", "));
  }

  Plan plan = corvel::config::resolve(answers, TRY(load_facts(opts.facts)));
  print_raw(render_preview(plan));

  if (size_t errors = error_count(plan.findings); errors > 0) {
    return fail("{} blocking finding(s) above — resolve them in {} before this plan can be applied",
                errors, source);
  }
  if (owns_addresses(plan) && (opts.fdb_ip || opts.corveld_ip)) {
    return fail(
        "answers with admin.infra_range own the control-plane allocations; remove "
        "--fdb-ip/--corveld-ip");
  }
  return plan;
}

void report_dry_run(const Plan& plan) {
  println();
  if (owns_addresses(plan)) {
    println(
        "answers resolved cleanly (dry run) — no changes made. Control-plane addresses are derived "
        "from admin.infra_range; re-run without --dry-run to apply.");
  } else {
    println("answers resolved cleanly (dry run) — no changes made. Re-run without --dry-run,");
    println("  with --fdb-ip/--corveld-ip on the control network, to apply.");
  }
}

Result<> run_answers(const Answers& answers, std::string_view source,
                     const setup::SetupOpts& opts) {
  Plan plan = TRY(previewed_plan(answers, source, opts));
  if (!opts.dry_run) {
    return fail(
        "this build cannot yet apply an answers document; nothing was changed (preview with "
        "--dry-run)");
  }

  report_dry_run(plan);
  return {};
}

Result<> run_flag_derived_here(setup::SetupOpts opts, setup::SetupPhase phase) {
  const auto host = std::make_shared<host_resources::resources::RealHost>(TRY(corvel::open_host()));
  return setup::run_flag_derived(std::move(opts), std::nullopt, std::nullopt, phase,
                                 setup::LiveSetupHost(host));
}

}  // namespace
}  // namespace corveladm::commands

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
    const auto answers = TRY(commands::load_answers(path));
    return commands::run_answers(answers, path.string(), opts);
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
    if (*committed) return commands::run_answers((*committed)->answers, (*committed)->source, opts);
  }
  return commands::run_flag_derived_here(std::move(opts), phase);
}

}  // namespace corveladm::setup

namespace corveladm::commands {
namespace {

/// Runs one phase to its end. Whatever escapes it as an exception is reported as an error.
Result<> run_setup_phase(Context& ctx, const SetupRunArgs& args, setup::SetupPhase phase) {
  TRY(ctx.output.format());
  try {
    return setup::run(setup::SetupOpts::from_args(args), phase);
  } catch (const std::exception& problem) {
    return fail("setup task panicked: {}", problem.what());
  }
}

Result<> setup_apply(Context& ctx, const SetupRunArgs& args) {
  return run_setup_phase(ctx, args, setup::SetupPhase::Apply);
}

Result<> setup_bootstrap(Context& ctx, const SetupRunArgs& args) {
  return run_setup_phase(ctx, args, setup::SetupPhase::Bootstrap);
}

Result<> setup_converge(Context& ctx, const SetupRunArgs& args) {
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
