// `coverage` and `gaps`: how much of a period the compute nodes accounted for, and what is missing.
#include "corvel-admin-client/billing.hpp"
#include "corveladm/commands/metering/commands.hpp"
#include "corveladm/commands/metering/figures.hpp"
#include "corveladm/commands/metering/report.hpp"
#include "corveladm/commands/metering/window.hpp"

namespace corveladm::commands::metering {
namespace {

// The period and the filters that both commands share. `gaps` takes this type as it is, and
// `coverage` embeds it in CoverageArgs, so a filter added here reaches both.
struct EvidenceArgs {
  TimeArgs time;
  std::optional<Uuid> cn;
  std::optional<Uuid> silo;
  std::optional<Uuid> tenant;
  std::optional<Uuid> project;
  std::optional<Uuid> instance;

  void declare(Args& a) {
    a.flatten(time);
    a.add(cn, "--cn <CN>");
    a.add(silo, "--silo <SILO>");
    a.add(tenant, "--tenant <TENANT>");
    a.add(project, "--project <PROJECT>");
    a.add(instance, "--instance <INSTANCE>");
  }

  // A template, because the coverage and gaps queries are different types with the same setters.
  // The query is taken by value, changed in place and handed back, so the caller must use the
  // returned one. The window comes in already resolved, which lets the caller print with the time
  // zone of that same window.
  auto narrow(auto query, const TimeSelection& window) const {
    query.from(window.start).to(window.end);
    query.cn(cn).silo(silo).tenant(tenant).project(project).instance(instance);
    return query;
  }
};

struct CoverageArgs {
  EvidenceArgs evidence;
  bool only_problems = false;
  std::optional<admin::MeteringEvidenceStatus> evidence_status;
  std::optional<admin::MeteringDeliveryStatus> delivery_status;

  void declare(Args& a) {
    a.flatten(evidence);
    a.add(only_problems, "--only-problems");
    a.add(evidence_status, "--evidence-status <EVIDENCE_STATUS>");
    a.add(delivery_status, "--delivery-status <DELIVERY_STATUS>");
  }
};

// Cut to one decimal, so 3,599,999 of 3,600,000 ms shows as "99.9%" and not as "100.0%".
// Multiplying in 128 bits keeps a large count of milliseconds from overflowing.
std::string covered_share(const admin::MeteringCoverageResult& node) {
  // A node of which nothing was expected has no share; this also keeps the division below away
  // from zero.
  if (node.expected_millis == 0) return "n/a";
  return decimal(uint128{node.covered_millis} * 100, node.expected_millis, 1) + "%";
}

Row coverage_row(const admin::MeteringCoverageResult& node) {
  return {
      {"CN", node.cn_uuid, UUID_WIDTH},
      {"SCANS", node.received_scan_count, 5, Align::Right},
      {"COMPLETE", node.complete_scan_count, 8, Align::Right},
      {"INCOMPLETE", node.incomplete_scan_count, 10, Align::Right},
      {"TIMEOUTS", node.timed_out_scan_count, 8, Align::Right},
      {"COVERED", covered_share(node), 8, Align::Right},
      {"LARGEST-GAP", seconds_label(node.largest_gap_millis), 11, Align::Right},
      {"FILES", node.file_count, 5, Align::Right},
      {"DELIVERY", node.delivery_status, 9, Align::Right},
      {"EVIDENCE", node.evidence_status},
  };
}

// The evidence line follows even when the table is empty, so an answer of "no evidence" still says
// which evidence set it was drawn from.
void print_coverage(const admin::MeteringCoverageResponse& reply, const DisplayTimezone& timezone) {
  print_table(reply.items, "(no compute-node evidence)", coverage_row);
  print_evidence_identity(reply.evidence_set, reply.index_backfill_incomplete, timezone);
}

Result<> coverage(Context& ctx, const CoverageArgs& args) {
  auto client = TRY(begin_command(ctx));
  // The clock is read once, and both ends of the period come from that one resolution.
  const auto window = TRY(args.evidence.time.resolve(ctx.clock.now()));

  auto query = args.evidence.narrow(client.metering_coverage_list(), window);
  query.evidence_status(args.evidence_status).delivery_status(args.delivery_status);
  // Set only when the flag is given; otherwise the query is sent without this filter rather than
  // with an explicit false.
  if (args.only_problems) query.only_problems(true);
  // The time zone passes through report to print_coverage and is used only for the table form;
  // JSON and YAML are written from the reply alone.
  return report(ctx, TRY(query.send().context("query metering coverage")), print_coverage,
                window.timezone);
}

// Takes the time zone as a second argument, which print_table hands on for the header row and for
// each item. The instants are therefore shown in the zone of the requested window, not in a fixed
// one.
Row gap_row(const admin::EvidenceGap& gap, const DisplayTimezone& timezone) {
  return {
      {"CN", gap.cn_uuid, UUID_WIDTH},
      {"FROM", timezone.instant(gap.from), INSTANT_WIDTH},
      {"TO", timezone.instant(gap.to), INSTANT_WIDTH},
      {"REASON", gap.reason},
  };
}

void print_gaps(const admin::MeteringGapsResponse& reply, const DisplayTimezone& timezone) {
  print_table(reply.items, "(no metering evidence gaps)", gap_row, timezone);
  print_evidence_identity(reply.evidence_set, reply.index_backfill_incomplete, timezone);
}

Result<> gaps(Context& ctx, const EvidenceArgs& args) {
  auto client = TRY(begin_command(ctx));
  const auto window = TRY(args.time.resolve(ctx.clock.now()));

  auto query = args.narrow(client.metering_gaps_list(), window);
  return report(ctx, TRY(query.send().context("query metering gaps")), print_gaps, window.timezone);
}

}  // namespace

// A const at namespace scope would be private to this source; the extern declaration in
// commands.hpp is what lets the command tree refer to it.
constinit const Command COVERAGE =
    command<coverage>("coverage", "Show time-based evidence coverage by compute node");
constinit const Command GAPS = command<gaps>("gaps", "Show uncovered compute-node intervals");

}  // namespace corveladm::commands::metering
