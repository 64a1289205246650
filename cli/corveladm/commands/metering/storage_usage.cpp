/*
 * Implements the storage usage commands for the data center, a silo and a tenant from one
 * template. `storage_usage` resolves the period, insists on whole UTC hours, sends the query and
 * hands the response to `report` with `print_storage_usage`, which turns each row into table cells
 * through `storage_row`. The scope is a template parameter, so it fixes both the positional
 * argument and the query.
 */
#include "corvel-admin-client/billing.hpp"
#include "corveladm/commands/metering/commands.hpp"
#include "corveladm/commands/metering/figures.hpp"
#include "corveladm/commands/metering/report.hpp"
#include "corveladm/commands/metering/window.hpp"

namespace corveladm::commands::metering {
namespace {

using StorageScope = admin::StorageMeteringUsageScope;

// Unlike the compute figures, these are estimates, and are rounded to the nearest.

std::string gib_hours(std::string_view byte_millis) {
  // The amount arrives as decimal text and is parsed into 128 bits. Text that does not parse shows
  // as "invalid" in its cell instead of failing the whole table.
  const auto amount = parse_int<uint128>(byte_millis);
  if (!amount) return "invalid";
  return fmt::format("{:.3f}", static_cast<double>(*amount) / static_cast<double>(GIB_HOUR));
}

std::string coverage(const admin::StorageUsageRow& row) {
  const auto observed = static_cast<double>(row.observed_duration_millis);
  const auto expected = static_cast<double>(row.expected_duration_millis);
  // Nothing expected gives 0.0% and avoids a division by zero. Otherwise 2,700,000 ms observed of
  // 3,600,000 expected gives 75.0%.
  return fmt::format("{:.1f}%", expected == 0 ? 0 : observed * 100 / expected);
}

// Rows of a data-center query are silos; for the other two scopes the SCOPE cell is the tenant.
Row storage_row(const admin::StorageUsageRow& row, StorageScope scope,
                const DisplayTimezone& timezone) {
  return {
      {"PERIOD-START", timezone.instant(row.period_start), INSTANT_WIDTH},
      {"SCOPE", scope == StorageScope::Dc ? row.scope.silo_id : row.scope.tenant_id, UUID_WIDTH},
      {"LOGICAL-GIB-H", gib_hours(row.logical_byte_millis), 16, Align::Right},
      {"COVERAGE", coverage(row), 10, Align::Right},
      {"STATUS", row.evidence_status},
  };
}

void print_storage_usage(const admin::StorageMeteringUsageResponse& usage, StorageScope scope,
                         const DisplayTimezone& timezone) {
  print_table(usage.rows, "(no observed storage usage)", storage_row, scope, timezone);
  print_storage_evidence_identity(usage.evidence_set, timezone);
}

// Both identities exist for every scope, but only the one that S calls for is declared. The other
// stays empty and goes into the query that way.
template <StorageScope S>
struct StorageUsageArgs {
  std::optional<Uuid> silo;
  std::optional<Uuid> tenant;
  TimeArgs time;
  admin::MeteringGroupBy group_by{};

  void declare(Args& a) {
    if (S == StorageScope::Silo) a.add(silo, "<SILO>").required();
    if (S == StorageScope::Tenant) a.add(tenant, "<TENANT>").required();
    a.flatten(time);
    a.add(group_by, "--group-by <GROUP_BY>").defaults_to(admin::MeteringGroupBy::None);
  }
};

template <StorageScope S>
Result<> storage_usage(Context& ctx, const StorageUsageArgs<S>& args) {
  auto client = TRY(begin_command(ctx));
  const auto window = TRY(args.time.resolve_finalizable(ctx.clock.now()));
  // `resolve_finalizable` accepts periods such as --last 30m, which starts on a half hour. This
  // check refuses them before a request is sent.
  TRY(window.require_hour_alignment());

  auto query = client.storage_metering_usage_list().from(window.start).to(window.end);
  query.scope(S).silo_id(args.silo).tenant_id(args.tenant).group_by(args.group_by);
  return report(ctx, TRY(query.send().context("query storage metering usage")), print_storage_usage,
                S, window.timezone);
}

constexpr Command COMMANDS[] = {
    command<storage_usage<StorageScope::Dc>>("dc", "Group the DC's storage usage by silo"),
    command<storage_usage<StorageScope::Silo>>("silo", "Group one silo's storage usage by tenant"),
    command<storage_usage<StorageScope::Tenant>>("tenant", "Show one tenant's storage usage"),
};

}  // namespace

constinit const Command STORAGE_USAGE = group("usage", "Show logical byte-hours", COMMANDS);

}  // namespace corveladm::commands::metering
