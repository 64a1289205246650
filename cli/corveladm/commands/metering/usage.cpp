/*
 * Implements the compute usage commands for all five scopes from one template. `usage` resolves
 * the period, builds the query through `usage_query` and gives the response to `report`, together
 * with a `Layout` that carries the scope, grouping and timezone. `print_usage` then builds each
 * line in `usage_row`, whose leading period columns depend on the grouping.
 */
#include "corveladm/commands/metering/commands.hpp"
#include "corveladm/commands/metering/figures.hpp"
#include "corveladm/commands/metering/report.hpp"
#include "corveladm/commands/metering/scope.hpp"

namespace corveladm::commands::metering {
namespace {

using GroupBy = admin::MeteringGroupBy;

// Whatever the printing functions need besides the response, bundled so that `report` and
// `print_table` can pass it along as one argument.
struct Layout {
  Scope scope;
  GroupBy group_by;
  DisplayTimezone timezone;
};

// Hourly and daily rows need just a start, since the grouping implies the length; otherwise both
// ends are shown. The width of 16 is the length of "2026-08-06 08:00".
Row period_of(const admin::MeteringUsageRow& row, const Layout& layout) {
  const auto& zone = layout.timezone;
  switch (layout.group_by) {
    case GroupBy::Hour:
      return {{"PERIOD", zone.local_format(row.period_start, "%Y-%m-%d %H:%M"), 16}};
    case GroupBy::Day:
      return {{"PERIOD", zone.local_format(row.period_start, "%Y-%m-%d"), 16}};
    default:
      return {{"PERIOD-START", zone.instant(row.period_start), INSTANT_WIDTH},
              {"PERIOD-END", zone.instant(row.period_end), INSTANT_WIDTH}};
  }
}

Row usage_row(const admin::MeteringUsageRow& row, const Layout& layout) {
  const auto instances =
      fmt::format("{}{}", row.instance_count_exact ? "" : ">=", row.instance_count);
  const Row figures = {
      {row_heading(layout.scope), scope_value(layout.scope, row.scope), UUID_WIDTH},
      {"RUNNING-H", quantity_label(row.running_millis, HOUR_MILLIS), 10, Align::Right},
      {"CPU-H", quantity_label(row.cpu_cap_millis, CPU_HOUR), 10, Align::Right},
      {"RAM-GIB-H", quantity_label(row.ram_byte_millis, GIB_HOUR), 12, Align::Right},
      {"DISK-GIB-H", quantity_label(row.disk_byte_millis, GIB_HOUR), 13, Align::Right},
      {"INSTANCES", instances, 9, Align::Right},
      {"UNSEEN-M", row.uncovered_cn_minutes, 9, Align::Right},
      {"STATUS", status_label(row.evidence_status, row.reasons)},
  };

  // The period takes one column or two, so the row starts with those and the fixed columns are
  // appended.
  Row entries = period_of(row, layout);
  entries.insert(entries.end(), figures.begin(), figures.end());
  return entries;
}

void print_usage(const admin::MeteringUsageResponse& usage, const Layout& layout) {
  const bool hourly = layout.group_by == GroupBy::Hour;
  // The short PERIOD cells carry no offset, so this line names the timezone they are in. Ungrouped
  // rows print full instants and do not need it, and an empty table has nothing to label.
  if (!usage.rows.empty() && (hourly || layout.group_by == GroupBy::Day)) {
    println("{} periods in {}", hourly ? "hourly" : "daily", layout.timezone.label());
  }
  print_table(usage.rows, NO_USAGE, usage_row, layout);
  print_evidence_identity(usage.evidence_set, usage.index_backfill_incomplete, layout.timezone);
}

// The scope is fixed at compile time, so `declare_identity` adds the one positional argument that
// this command needs, or none for the data center.
template <Scope S>
struct UsageArgs {
  admin::EvidenceScope identity;
  TimeArgs time;
  GroupBy group_by{};
  // Stays empty unless --state is given, and is handed to the query in either case.
  std::optional<admin::MeteringStateFilter> state;

  void declare(Args& a) {
    declare_identity(a, S, identity);
    a.flatten(time);
    a.add(group_by, "--group-by <GROUP_BY>").defaults_to(GroupBy::None);
    a.add(state, "--state <STATE>");
  }
};

template <Scope S>
Result<> usage(Context& ctx, const UsageArgs<S>& args) {
  auto client = TRY(begin_command(ctx));
  // With no period given, this selects an hour that ended at least one full hour ago: at 14:37
  // UTC, 12:00 to 13:00.
  const auto window = TRY(args.time.resolve_finalizable(ctx.clock.now()));

  auto query = usage_query(client, S, args.identity, window);
  query.group_by(args.group_by).state(args.state);
  return report(ctx, TRY(query.send().context("query metering usage")), print_usage,
                Layout{S, args.group_by, window.timezone});
}

constexpr Command COMMANDS[] = {
    command<usage<Scope::Dc>>("dc", "Group all observed compute usage by silo"),
    command<usage<Scope::Silo>>("silo", "Group one silo's observed usage by tenant"),
    command<usage<Scope::Tenant>>("tenant", "Group one tenant's observed usage by project"),
    command<usage<Scope::Project>>("project", "Group one project's observed usage by instance"),
    command<usage<Scope::Instance>>("instance", "Show one instance's observed usage"),
};

}  // namespace

constinit const Command USAGE =
    group("usage", "Aggregate positively observed compute usage", COMMANDS);

}  // namespace corveladm::commands::metering
