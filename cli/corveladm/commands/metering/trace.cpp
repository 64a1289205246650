/*
 * Shows what the metering evidence says about one instance over a period, as a table of segments.
 * `trace_instance` resolves the period, queries the trace and passes the response to `report`,
 * which is given `print_trace` to lay out the instance's current record, the segments, the reasons
 * and the identity of the evidence.
 */
#include "corvel-admin-client/billing.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/commands/metering/commands.hpp"
#include "corveladm/commands/metering/figures.hpp"
#include "corveladm/commands/metering/report.hpp"
#include "corveladm/commands/metering/window.hpp"

namespace corveladm::commands::metering {
namespace {

struct TraceInstanceArgs {
  Uuid instance;
  TimeArgs time;

  void declare(Args& a) {
    a.add(instance, "<INSTANCE>");
    a.flatten(time);
  }
};

// The current record is optional, so an instance without one still gets its trace, under the word
// "none". A missing host alone prints as "-".
std::string current_record(const std::optional<admin::Instance>& instance) {
  if (!instance) return "none";
  return fmt::format("name={} tenant={} project={} host={}", instance->name, instance->tenant_id,
                     instance->project_id, text_or(instance->host_cn_uuid, "-"));
}

Row segment_row(const admin::MeteringSegment& segment, const DisplayTimezone& timezone) {
  return {
      {"FROM", timezone.instant(segment.from), INSTANT_WIDTH},
      {"TO", timezone.instant(segment.to), INSTANT_WIDTH},
      {"KIND", segment.kind, 10},
      {"STATE", segment.state, 10},
      {"CPU", segment.cpu_cap, 4, Align::Right},
      {"RAM-GIB", gib_label(segment.memory_bytes), 8, Align::Right},
      {"DISK-GIB", gib_label(segment.disk_bytes), 8, Align::Right},
      {"CN", segment.cn_uuid, UUID_WIDTH},
      {"EVIDENCE", segment.evidence_status, 10},
      {"SOURCE", segment.file_id},
  };
}

// The record describes the instance now, while the segments describe the selected period, so the
// two may name different hosts.
void print_trace(const admin::MeteringTraceResponse& trace, const DisplayTimezone& timezone) {
  println("INSTANCE: {}", trace.instance_id);
  println("CURRENT CONTROL-PLANE RECORD: {}", current_record(trace.current_instance));

  print_table(trace.segments, "no observations in selected period", segment_row, timezone);
  // Reasons are printed only under a table that has rows; an empty trace shows just its
  // placeholder text.
  if (!trace.segments.empty() && !trace.reasons.empty()) {
    println("REASONS: {}", join(trace.reasons, ", "));
  }
  print_evidence_identity(trace.evidence_set, trace.index_backfill_incomplete, timezone);
}

Result<> trace_instance(Context& ctx, const TraceInstanceArgs& args) {
  auto client = TRY(begin_command(ctx));
  // Uses `resolve`, not `resolve_finalizable` as the usage commands do, so with no period given
  // the trace covers the last completed hour without a further hour of lag. At 14:37 UTC that is
  // 13:00 to 14:00.
  const auto window = TRY(args.time.resolve(ctx.clock.now()));

  auto query = client.metering_instance_trace_view().instance_id(args.instance);
  query.from(window.start).to(window.end);
  return report(ctx, TRY(query.send().context("trace metering instance")), print_trace,
                window.timezone);
}

constexpr Command COMMANDS[] = {
    command<trace_instance>("instance", "Show supported and unknown intervals for one instance"),
};

}  // namespace

constinit const Command TRACE = group("trace", "Trace evidence for a resource", COMMANDS);

}  // namespace corveladm::commands::metering
