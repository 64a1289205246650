/*
 * Finds the hourly usage periods whose evidence is not complete and explains what is missing
 * behind them. `review` fetches the usage hour by hour, drops the complete rows, prints a summary
 * and then one block per remaining row up to a limit, asking for compute-node gaps just before
 * each block. The scope derived from the arguments steers it all: it selects the usage query, the
 * filter of the gap query and the command suggested for the next level down.
 */
#include "corvel-base/text.hpp"
#include "corveladm/commands/metering/commands.hpp"
#include "corveladm/commands/metering/figures.hpp"
#include "corveladm/commands/metering/report.hpp"
#include "corveladm/commands/metering/scope.hpp"

namespace corveladm::commands::metering {
namespace {

using admin::MeteringUsageRow;
using Gaps = std::vector<admin::EvidenceGap>;

// Applies when the operator sets no output limit. It caps the blocks, and with them the gap
// queries, but not the counts in the summary.
constexpr uint64_t DEFAULT_EXPLAINED = 10;
constexpr uint64_t MINUTE_MILLIS = 60'000;

struct ReviewArgs {
  TimeArgs time;
  admin::EvidenceScope identity;

  void declare(Args& a) {
    auto& silo = identity.silo_id;
    auto& tenant = identity.tenant_id;
    auto& project = identity.project_id;
    auto& instance = identity.instance_id;

    a.flatten(time);
    a.add(silo, "--silo <SILO>", "Review one silo's tenants rather than the datacenter's silos")
        .conflicts_with(tenant, project, instance);
    a.add(tenant, "--tenant <TENANT>", "Review one tenant's projects")
        .conflicts_with(silo, project, instance);
    a.add(project, "--project <PROJECT>", "Review one project's instances")
        .conflicts_with(silo, tenant, instance);
    a.add(instance, "--instance <INSTANCE>", "Review one instance")
        .conflicts_with(silo, tenant, project);
  }

  // The options exclude one another, so parsing sets at most one identity; with none set, the
  // review covers the data center.
  Scope scope() const {
    if (identity.instance_id) return Scope::Instance;
    if (identity.project_id) return Scope::Project;
    if (identity.tenant_id) return Scope::Tenant;
    return identity.silo_id ? Scope::Silo : Scope::Dc;
  }
};

// `total` counts the rows before the complete ones were dropped, which tells "no usage" from
// "nothing to explain". With 12 incomplete periods of 24 and a limit of 10 the text says that 10
// are explained; with exactly 10 incomplete the limit goes unmentioned.
std::string review_summary(size_t incomplete, size_t total, uint64_t limit) {
  if (total == 0) return std::string(NO_USAGE);
  if (incomplete == 0) return fmt::format("{} periods, all complete.", total);
  if (incomplete > limit) {
    return fmt::format("{} of {} periods are not complete; explaining {}.", incomplete, total,
                       limit);
  }
  return fmt::format("{} of {} periods are not complete.", incomplete, total);
}

// Filters by the row's own identity, one level below the reviewed scope: a data-center review asks
// by silo, a silo review by tenant. A row without uncovered minutes costs no request.
Result<Gaps> gaps_behind(const Client& client, Scope scope, const MeteringUsageRow& row) {
  if (row.uncovered_cn_minutes == 0) return Gaps{};

  auto query = client.metering_gaps_list().from(row.period_start).to(row.period_end);
  const auto identity = row_identity(scope, row.scope);
  if (scope == Scope::Dc) {
    query.silo(identity);
  } else if (scope == Scope::Silo) {
    query.tenant(identity);
  } else if (scope == Scope::Tenant) {
    query.project(identity);
  } else {
    query.instance(identity);
  }
  return TRY(query.send().context("query metering gaps")).items;
}

void print_missing_evidence(const MeteringUsageRow& row, const Gaps& gaps,
                            const DisplayTimezone& timezone) {
  if (row.uncovered_cn_minutes != 0) {
    println("  {} of this period's compute-node minutes carry no complete scan",
            row.uncovered_cn_minutes);
  }
  for (const auto& gap : gaps) {
    println("    CN {} sent nothing for {}-{}", gap.cn_uuid,
            timezone.local_format(gap.from, "%H:%M"), timezone.local_format(gap.to, "%H:%M"));
  }

  if (!row.instance_count_exact) {
    println(
        "  instance count {} is a lower bound; a compute node that sent nothing could have hosted "
        "more",
        row.instance_count);
  }

  // Whole minutes only: 90,000 unsampled milliseconds print as 1, and anything under 60,000 prints
  // neither this line nor the explanation under it.
  if (const uint64_t minutes = row.running_millis.unknown_duration_millis / MINUTE_MILLIS) {
    println(
        "  {} instance-minutes in this period were never sampled, so the quantities are lower "
        "bounds",
        minutes);
    println("    an unsampled minute is never read as idle, so an instance that stops being");
    println("    reported accrues them until the period ends, whatever the reason");
  }

  uint128 partial = 0;
  for (const auto* quantity :
       {&row.running_millis, &row.cpu_cap_millis, &row.ram_byte_millis, &row.disk_byte_millis}) {
    partial += quantity->missing_dimension_count;
  }
  if (partial != 0) {
    println("  {} observations were sampled but did not report every dimension", partial);
  }
}

/// The command that looks at the same hour one level further down.
void print_next_step(Scope scope, const MeteringUsageRow& row, const DisplayTimezone& timezone) {
  auto window = fmt::format("--hour {}", rfc3339s(row.period_start));
  // UTC is the default of --timezone, so it is left out of the suggestion. Any other label is
  // repeated, in a form that `DisplayTimezone::parse` reads back.
  if (timezone.label() != "UTC") window += fmt::format(" --timezone {}", timezone.label());

  const auto identity = row_identity(scope, row.scope);
  if (!identity) {
    println("  next: corveladm metering coverage {}", window);
    println("        this period has no resolved identity to narrow by, so that shows only");
    println(
        "        whether the compute node itself was reporting, not which instances these were");
  } else if (scope == Scope::Project || scope == Scope::Instance) {
    println("  next: corveladm metering trace instance {} {}", *identity, window);
  } else {
    // The lowercased heading doubles as the option's name, as SILO becomes --silo, so
    // `row_heading` and the options that `ReviewArgs` declares must stay in step.
    println("  next: corveladm metering review --{} {} {}", ascii_lower(row_heading(scope)),
            *identity, window);
  }
}

void print_review_block(Scope scope, const MeteringUsageRow& row, const Gaps& gaps,
                        const DisplayTimezone& timezone) {
  println();
  println("{}-{}  {} {}  {}", timezone.local_format(row.period_start, "%Y-%m-%d %H:%M"),
          timezone.local_format(row.period_end, "%H:%M"), ascii_lower(row_heading(scope)),
          scope_value(scope, row.scope), status_label(row.evidence_status, row.reasons));
  print_missing_evidence(row, gaps, timezone);
  print_next_step(scope, row, timezone);
}

Result<> review(Context& ctx, const ReviewArgs& args) {
  auto client = TRY(begin_command(ctx));
  const auto window = TRY(args.time.resolve_finalizable(ctx.clock.now()));
  const Scope scope = args.scope();

  auto query = usage_query(client, scope, args.identity, window);
  query.group_by(admin::MeteringGroupBy::Hour);
  auto usage = TRY(query.send().context("query metering usage"));

  auto& rows = usage.rows;
  // Taken before the erase, because the summary compares the incomplete rows with all of them.
  const size_t total = rows.size();
  std::erase_if(rows, [](const MeteringUsageRow& row) {
    return row.evidence_status == admin::MeteringEvidenceStatus::Complete;
  });

  const uint64_t limit = ctx.output.limit.value_or(DEFAULT_EXPLAINED);
  println("{}", review_summary(rows.size(), total, limit));
  // Cut after the summary, which still reports every incomplete row. The comparison keeps `resize`
  // from padding a shorter list with blank rows.
  if (rows.size() > limit) rows.resize(limit);

  for (const auto& row : rows) {
    // A failed gap query ends the command here, with the earlier blocks already printed and the
    // evidence identity left out.
    print_review_block(scope, row, TRY(gaps_behind(client, scope, row)), window.timezone);
  }
  print_evidence_identity(usage.evidence_set, usage.index_backfill_incomplete, window.timezone);
  return {};
}

}  // namespace

constinit const Command REVIEW =
    command<review>("review", "Explain every usage period that is not complete");

}  // namespace corveladm::commands::metering
