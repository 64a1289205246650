// Hours that the control plane holds back because billing them would mean guessing: deciding on
// one, and reading past decisions.
#include "corvel-base/text.hpp"
#include "corvel-cli-core/prompt.hpp"
#include "corvel-record/json.hpp"
#include "corveladm/commands/metering/billing/billing.hpp"
#include "corveladm/commands/metering/billing/input.hpp"

namespace corveladm::commands::metering {
namespace {

// One instance carries both the request body and the switches that steer it: `hold` is sent to the
// control plane, while `dry_run` and `yes` stay here and only decide which requests resolve_hold
// makes.
struct ResolveHold {
  Uuid silo;
  admin::BillingHoldRequest hold;
  bool dry_run = false;
  bool yes = false;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    a.add(hold.hour, "--hour <HOUR>", "", parse_loose_time);
    // Required whatever else is given: neither --dry-run nor --yes stands in for it.
    a.add(hold.accept_observed, "--accept-observed").required();
    a.add(hold.reason, "--reason <REASON>");
    a.add(dry_run, "--dry-run");
    a.add(yes, "--yes");
    a.add(hold.snapshot, "--snapshot <SNAPSHOT>");
  }
};

// Prints the preview as well as the finished decision, since both arrive as the same view. Only
// `persisted` tells them apart: when it is false, the state line says that nothing was changed
// instead of showing the resolution's state.
void print_hold_resolution(const admin::BillingHoldView& view) {
  const auto& resolution = view.resolution;
  const auto& plan = view.plan;

  print_fields({
      {"Held hour", resolution.period_start.to_display()},
      {"state", view.persisted ? Cell(resolution.state) : Cell("preview (no changes made)")},
      {"trigger", resolution.trigger},
      {"snapshot", resolution.snapshot_digest},
      {"evidence digest", resolution.evidence_digest},
  });
  println("covered/uncovered CN minutes: {}/{}", resolution.covered_cn_minutes,
          resolution.uncovered_cn_minutes);
  println("tenants to finalize: {}; already final: {}; usage events: {}", resolution.tenant_count,
          resolution.already_finalized_count, resolution.event_count);
  println("plan: algorithm={} evidence={} expectations={} holds={} tenants={} events={}",
          plan.algorithm_version, plan.evidence_file_count, plan.expectation_count, plan.hold_count,
          plan.tenant_count, plan.event_count);
  println("Late evidence is retained; billing corrections require separate action.");
}

Result<bool> confirm_resolution(const OutputArgs& output, const admin::BillingHoldView& preview) {
  // Structured output is one document: the decision.
  if (TRY(output.is_table())) {
    print_hold_resolution(preview);
  } else {
    // Goes to standard error, so that a redirected standard output receives only what resolve_hold
    // reports at the end.
    eprint_raw(record::to_json_pretty(preview) + '\n');
  }
  eprintln("Unknown usage will not be billed. Later evidence cannot change this decision.");
  return prompt_confirmation("Finalize this held hour?");
}

// Works in up to two requests, a preview and then the resolution. Without switches both are sent,
// with the question between them; --dry-run stops after the first, and --yes alone goes straight
// to the second.
Result<> resolve_hold(Context& ctx, const ResolveHold& args) {
  auto client = TRY(begin_command(ctx));
  // Checked before either request is sent: without a terminal on standard input nobody could
  // answer the question in confirm_resolution.
  if (!args.dry_run && !args.yes && !is_interactive()) {
    return fail("non-interactive resolution requires --yes (or use --dry-run)");
  }

  // A copy, because the arguments are const and the snapshot is replaced once the preview has been
  // agreed to.
  auto hold = args.hold;
  // With --yes alone this block is skipped, and the resolution carries the --snapshot that was
  // given, or none.
  if (args.dry_run || !args.yes) {
    auto request = client.billing_export_hold_preview().silo(args.silo).body(hold);
    const auto preview = TRY(request.send().context("preview held billing hour"));
    // Has to stand before the question and the second request: when --dry-run and --yes are given
    // together, this return is what keeps the hour unresolved.
    if (args.dry_run) return report(ctx, preview, print_hold_resolution);
    // Declining ends the command successfully, without a second request or a report. A failure
    // while asking is passed on as an error.
    if (!TRY(confirm_resolution(ctx.output, preview))) return {};

    // The operator agreed to what was shown, not to whatever has arrived since.
    hold.snapshot = preview.resolution.snapshot_digest;
  }

  auto request = client.billing_export_hold_resolve().silo(args.silo).body(hold);
  return report(ctx, TRY(request.send().context("resolve held billing hour")),
                print_hold_resolution);
}

struct Resolutions {
  Uuid silo;
  std::optional<Time> after;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    a.add(after, "--after <AFTER>", "", parse_loose_time);
  }
};

// `late_evidence` prints as true or false, for whether a latest evidence digest is present; the
// digest itself is seen only in the JSON or YAML reply.
void print_resolutions(const admin::BillingResolutionPage& page) {
  for (const auto& each : page.items) {
    println("{} state={} trigger={} tenants={} events={} late_evidence={}",
            each.period_start.to_display(), each.state, each.trigger, each.tenant_count,
            each.event_count, each.latest_evidence_digest.has_value());
  }
  // Written as RFC 3339 so that it can be given back to --after, which parse_loose_time reads.
  if (page.next_after) println("next --after {}", page.next_after->to_rfc3339());
}

// Fetches a single page and does not follow `next_after` itself; the operator continues by running
// the command again.
Result<> resolutions(Context& ctx, const Resolutions& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_export_resolution_list().silo(args.silo);
  request.after(args.after).limit(TRY(request_limit(ctx.output)));
  return report(ctx, TRY(request.send().context("list billing hold resolutions")),
                print_resolutions);
}

struct ResolutionPlan {
  Uuid silo;
  Uuid resolution;
  Time hour;
  admin::BillingResolutionPlanComponent component{};
  std::optional<std::string> page_token;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    a.add(resolution, "<RESOLUTION>");
    a.add(hour, "--hour <HOUR>", "", parse_loose_time);
    a.add(component, "--component <COMPONENT>");
    a.add(page_token, "--page-token <PAGE_TOKEN>");
  }
};

// Goes through the four lists without looking at `component`, so a list that is empty in this page
// prints nothing. A new kind of component needs its own loop here, or the table form would leave
// it out.
void print_plan_page(const admin::BillingResolutionPlanPage& page) {
  println("component: {}", page.component);
  for (const auto& file : page.evidence_files) {
    println("CN {} file {} summary={}", file.cn_uuid, file.file_id, file.summary_sha256);
  }
  for (const auto& node : page.expectations) {
    // An expectation that has no end yet prints as "through open".
    println("CN {} expected {} through {}", node.cn_uuid, node.expected_from.to_display(),
            time_text(node.expected_until).value_or("open"));
  }
  for (const auto& hold : page.holds) {
    println("hold tenant={} reasons={}", text_or(hold.tenant_id, "fleet"),
            join(hold.reasons, ", "));
  }
  for (const auto& tenant : page.tenants) {
    const auto& usage = tenant.usage;
    println("tenant {}: vCPU-hours={} RAM-GiB-hours={} disk-GiB-hours={}", usage.tenant_id,
            usage.vcpu_hours, usage.ram_gib_hours, usage.disk_gib_hours);
  }
  if (page.next_page) println("next page token: {}", *page.next_page);
}

Result<> resolution_plan(Context& ctx, const ResolutionPlan& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_export_resolution_plan_list().silo(args.silo);
  request.resolution(args.resolution).hour(args.hour).component(args.component);
  // A --limit that does not fit ends the command here, before anything is sent.
  request.page_token(args.page_token).limit(TRY(request_limit(ctx.output)));
  return report(ctx, TRY(request.send().context("read billing resolution plan")), print_plan_page);
}

}  // namespace

constinit const Command RESOLVE_HOLD =
    command<resolve_hold>("resolve-hold", "Preview or finalize all holds for one closed UTC hour");
constinit const Command RESOLUTIONS = command<resolutions>(
    "resolutions", "Page through durable resolution decisions, including late evidence");
constinit const Command RESOLUTION_PLAN = command<resolution_plan>(
    "resolution-plan", "Read one bounded component page from a durable resolution plan");

}  // namespace corveladm::commands::metering
