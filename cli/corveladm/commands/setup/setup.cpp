#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-config-core/preview/preview.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-facts/gather.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/setup/commands.hpp"
#include "corveladm/commands/setup/run_args.hpp"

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
                            const SetupRunArgs& args) {
  if (auto knobs = args.plan_knobs(); !knobs.empty()) {
    return fail(
        "--answers is the whole plan; it cannot be combined with the flag-derived plan knobs: {}",
        join(knobs, ", "));
  }

  Plan plan = corvel::config::resolve(answers, TRY(load_facts(args.facts)));
  print_raw(render_preview(plan));

  if (size_t errors = error_count(plan.findings); errors > 0) {
    return fail("{} blocking finding(s) above — resolve them in {} before this plan can be applied",
                errors, source);
  }
  if (owns_addresses(plan) && (args.fdb_ip || args.corveld_ip)) {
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

Error cannot_bring_up() {
  return fail(
      "this build can only preview a plan, with --answers <FILE> [--facts <FILE>] --dry-run; "
      "nothing was changed");
}

Result<> run_answers(const Answers& answers, std::string_view source, const SetupRunArgs& args) {
  Plan plan = TRY(previewed_plan(answers, source, args));
  if (!args.dry_run) return cannot_bring_up();

  report_dry_run(plan);
  return {};
}

Result<> setup_run(Context&, const SetupRunArgs& args) {
  if (!args.answers) return cannot_bring_up();

  auto answers = TRY(load_answers(*args.answers));
  return run_answers(answers, args.answers->string(), args);
}

constexpr Command COMMANDS[] = {
    command<setup_run>("apply",
                       "Provision the control-plane zones + agents on this headnode (genesis "
                       "bootstrap + intent convergence in one run)"),
    command<setup_run>(
        "bootstrap",
        "Genesis bootstrap: platform image, founder FDB + corveld zones, GZ agents, auth mint, "
        "founder CN approval + answers import (the intent commit), the answers-requested DNS "
        "server + first certificate, and the mandatory D6 founder pivot. Re-runnable from any "
        "interruption up to the pivot; refuses to re-run past it — continue with `setup converge`. "
        "(S1 of docs/design/installer-bootstrap-convergence-split.md.)"),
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
