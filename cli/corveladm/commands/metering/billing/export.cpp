/*
 * Steers a silo's usage export: starts and stops it, shows its progress, lists what is stuck and
 * requeues single events. Enable, disable and status print the same view, so the effect of a
 * change can be read from its own output. The exceptions listing supplies the event ids that retry
 * takes. The hold and policy commands are mounted into the same group.
 */
#include "corvel-base/text.hpp"
#include "corveladm/commands/metering/billing/billing.hpp"
#include "corveladm/commands/metering/billing/input.hpp"

namespace corveladm::commands::metering {
namespace {

void print_billing_export(const admin::BillingExportView& view) {
  const auto& config = view.config;
  const auto& status = view.status;
  print_fields({
      {"configured", view.configured},
      {"enabled", config && config->enabled},
      {"export from", config ? time_text(config->export_from) : std::nullopt},
      {"finalization cursor", config ? time_text(config->finalization_cursor) : std::nullopt},
      {"pending events", status.pending},
      {"leased events", status.leased},
      {"delivered events", status.delivered},
      {"event exceptions", status.exceptions},
      {"held hours", status.held_hours},
      {"oldest pending", time_text(status.oldest_pending)},
      {"latest acknowledgement", time_text(status.latest_acknowledgement)},
  });
}

struct Enable {
  Uuid silo;
  admin::BillingExportEnableRequest body;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    // The time is parsed along with the arguments and stored in the request body, so text that
    // cannot be read as a time is refused before any request.
    a.add(body.export_from, "--from <UTC-HOUR>", "", parse_loose_time);
  }
};

Result<> export_enable(Context& ctx, const Enable& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_export_enable().silo(args.silo).body(args.body);
  return report(ctx, TRY(request.send().context("enable billing export")), print_billing_export);
}

Result<> export_disable(Context& ctx, const SiloArgs& args) {
  // Disable and status need no more than the silo and so use SiloArgs::run; enable carries a body
  // and builds its own request.
  return args.run(ctx, &Client::billing_export_disable, "disable billing export",
                  print_billing_export);
}

Result<> export_status(Context& ctx, const SiloArgs& args) {
  return args.run(ctx, &Client::billing_export_view, "show billing export", print_billing_export);
}

void print_billing_export_exceptions(const admin::BillingExportExceptionsView& view) {
  // The message appears only when both lists are empty; with one of them filled, the other simply
  // prints nothing.
  if (view.held.empty() && view.events.empty()) return println("(no billing export exceptions)");

  // A hold without a tenant is shown as "tenant=all". The reasons are joined on one line, so each
  // hold stays a single entry.
  for (const auto& hold : view.held) {
    println("held {} tenant={} digest={} reasons={}", hold.period_start.to_rfc3339(),
            text_or(hold.tenant_id, "all"), hold.evidence_digest, join(hold.reasons, ", "));
  }
  // These are events whose delivery failed, printed with the attempt count and last error. The id
  // is scrubbed on its own because the whole text goes to print_lines, where the error may span
  // lines.
  for (const auto& event : view.events) {
    // The billing service's refusal may run over several lines.
    print_lines(fmt::format("event {} tenant={} attempts={} error={}\n",
                            scrub(event.payload.event_id), event.tenant_id, event.attempt_count,
                            event.last_error.value_or("-")));
  }
}

Result<> export_exceptions(Context& ctx, const SiloArgs& args) {
  return args.run(ctx, &Client::billing_export_exception_list, "list billing export exceptions",
                  print_billing_export_exceptions);
}

// The event is kept as text and passed on unchanged; it is the id that the exceptions listing
// prints after "event".
struct Retry {
  Uuid silo;
  std::string event;

  void declare(Args& a) {
    a.add(silo, "<SILO>");
    a.add(event, "--event <EVENT>");
  }
};

void print_requeued(const admin::BillingExportRetryView& view) {
  // Prints the id from the reply, not the argument, so it names the event the server says it
  // requeued.
  println("event requeued: {}", view.event.payload.event_id);
}

Result<> export_retry(Context& ctx, const Retry& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.billing_export_retry().silo(args.silo).event_id(args.event);
  return report(ctx, TRY(request.send().context("retry billing export event")), print_requeued);
}

// Names the whole group: four commands mounted from their own definitions, then the five defined
// above, whose argument types are taken from the functions given to command.
constexpr Command COMMANDS[] = {
    mount(POLICY),
    mount(RESOLVE_HOLD),
    mount(RESOLUTIONS),
    mount(RESOLUTION_PLAN),
    command<export_enable>("enable", "Start finalizing usage from an explicit UTC hour"),
    command<export_disable>("disable", "Stop finalization and delivery without discarding state"),
    command<export_status>("status", "Show the cursor and durable queue health"),
    command<export_exceptions>("exceptions", "List held hours and permanent delivery failures"),
    command<export_retry>("retry", "Requeue one permanent failure with its original payload"),
};

}  // namespace

constinit const Command EXPORT =
    group("export", "Control durable hourly usage finalization and delivery", COMMANDS);

}  // namespace corveladm::commands::metering
