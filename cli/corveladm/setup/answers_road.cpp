#include "corveladm/setup/answers_road.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/text_input.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corvel-config-core/preview/preview.hpp"
#include "corvel-config-core/resolve/resolve.hpp"
#include "corvel-config-core/schema.hpp"
#include "corvel-facts/gather.hpp"
#include "corvel-record/json.hpp"
#include "corvel-tls/client.hpp"
#include "corveladm/setup/answers_handoff.hpp"
#include "corveladm/setup/delegation.hpp"
#include "corveladm/setup/flag_derived.hpp"
#include "corveladm/setup/founder_bonds.hpp"
#include "corveladm/setup/lower.hpp"
#include "corveladm/setup/pi_preflight.hpp"

namespace corveladm::setup {

using config::Answers;
using config::Facts;
namespace config = corvel::config;

namespace {

/// The plan cannot show a key that the reader passed over, and a misspelled `select` would give
/// every disk to the pool.
void warn_of_unknown_keys(std::string_view text) {
  auto document = record::from_json(text);
  if (!document) return;

  for (const auto& finding : config::unknown_fields(*document)) {
    eprintln("warning: {}: {}", finding.path, finding.message);
  }
}

/// Far more than the largest data center needs.
constexpr size_t LARGEST_DOCUMENT = 16 << 20;

}  // namespace

Result<Answers> load_answers(const Path& path) {
  auto text = TRY(read_text(path, LARGEST_DOCUMENT).context("reading answers document {}", path));
  auto answers = TRY(config::answers_from_text(text).context("parsing answers document {}", path));
  warn_of_unknown_keys(text);
  return answers;
}

namespace {

Result<Facts> load_facts(const std::optional<Path>& path) {
  if (!path) {
    return corvel_facts::gather().context(
        "gathering facts from this machine (pass --facts <file> to preview off-node)");
  }

  auto text = TRY(read_text(*path, LARGEST_DOCUMENT).context("reading facts document {}", *path));
  return config::facts_from_text(text).context("parsing facts document {}", *path);
}

bool owns_addresses(const config::Plan& plan) {
  const auto* admin = plan.admin_network();
  return admin && admin->infra_range;
}

/// A plan, and the facts it was resolved against: the two documents that an apply approves.
struct Approved {
  config::Plan plan;
  Facts facts;
};

/// The confirm gate: prints the plan, and gives it only if nothing stands in its way.
Result<Approved> previewed_plan(const Answers& answers, std::string_view source,
                                const SetupOpts& opts) {
  if (auto knobs = opts.plan_knobs(); !knobs.empty()) {
    return fail(
        "--answers is the whole plan; it cannot be combined with the flag-derived plan knobs: {}",
        join(knobs, ", "));
  }

  auto facts = TRY(load_facts(opts.facts));
  config::Plan plan = config::resolve(answers, facts);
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
  return Approved{std::move(plan), std::move(facts)};
}

void report_dry_run(const config::Plan& plan) {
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

}  // namespace

Result<> run_answers(const Answers& answers, std::string_view source, SetupOpts opts,
                     SetupPhase phase) {
  auto [plan, facts] = TRY(previewed_plan(answers, source, opts));
  if (opts.dry_run) {
    report_dry_run(plan);
    return {};
  }

  // Up to the hand-over nothing is changed but the delegation gate's evidence file, so a refusal
  // leaves the host as it was.
  auto dns = TRY(DnsGenesis::from_plan(plan));
  if (phase != SetupPhase::Converge) {
    TRY(check_founder_bonds(plan, facts));
    if (dns)
      TRY(run_delegation_preflight_gate(*dns, plan.resolvers, opts.force_skip_dns_preflight));
  }
  TRY(platform_image_preflight(answers,
                               corvel::tls::build_bounded_client(corvel::client::fetch_limits())));

  auto handoff = TRY(answers_handoff(answers, plan, facts));
  auto lowered = TRY(lower_to_opts(plan, std::move(opts)));
  return run_flag_derived(std::move(lowered), std::move(handoff), std::move(dns), phase,
                          TRY(LiveSetupHost::open()));
}

}  // namespace corveladm::setup
