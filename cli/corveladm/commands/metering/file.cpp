/*
 * Looks into one accepted evidence file, named by its compute node and file id: its receipt, its
 * VM runs or its scan errors. The receipt comes in a single reply. Runs and errors are paged by a
 * numeric offset, and both go through FileListArgs::page_of, so that their requests are built
 * alike. Each command fetches one reply and hands it to report with its own printer, which serves
 * only the table form.
 */
#include "corvel-admin-client/billing.hpp"
#include "corveladm/commands/metering/commands.hpp"
#include "corveladm/commands/metering/figures.hpp"
#include "corveladm/commands/metering/report.hpp"

namespace corveladm::commands::metering {
namespace {

struct FileShowArgs {
  Uuid cn_uuid;
  Uuid file_id;

  void declare(Args& a) {
    a.add(cn_uuid, "<CN_UUID>");
    a.add(file_id, "<FILE_ID>");
  }
};

// The lag can be negative. Negating it as an unsigned number is defined for every value, even the
// lowest int64_t, whose positive counterpart does not fit the signed type. For example, -1500
// becomes 1500 and prints as "-1.5s".
std::string lag_label(int64_t millis) {
  const auto bits = static_cast<uint64_t>(millis);
  return millis < 0 ? "-" + seconds_label(0 - bits) : seconds_label(bits);
}

// Gathers fields from three levels of the reply: the file's delivery state, the receipt, and the
// source and coverage inside the receipt. Times use to_display, as this command takes no time
// zone.
void print_file(const admin::MeteringFileResponse& file) {
  const auto& receipt = file.receipt;
  const auto& source = receipt.source;
  const auto& coverage = receipt.coverage;

  const Fields fields = {
      {"CN", receipt.authenticated_cn_uuid},
      {"FILE ID", source.file_id},
      {"SOURCE SHA-256", source.sha256},
      {"SUMMARY SHA-256", receipt.summary_sha256},
      {"PERIOD START", source.period_start.to_display()},
      {"SOURCE CREATED", source.created_at.to_display()},
      {"RECEIVED", receipt.received_at.to_display()},
      {"SOURCE BYTES", source.size_bytes},
      {"SCHEMA VERSIONS",
       fmt::format("record={} summary={} summarizer={}", source.record_schema_version,
                   receipt.schema_version, receipt.summarizer_version)},
      {"RUNS", receipt.run_count},
      {"ERRORS", receipt.error_count},
      {"SCANS", coverage.scans.size()},
      {"DELIVERY", file.delivery_status},
      {"DELIVERY LAG", lag_label(file.delivery_lag_millis)},
      {"AGENT REPORTS REJECTION", file.agent_reports_rejection},
      {"IGNORED INPUT",
       fmt::format("interrupted={} corrupt={} fragments={}",
                   coverage.ignored_interrupted_scan_count, coverage.ignored_corrupt_scan_count,
                   coverage.ignored_fragment_line_count)},
  };
  // The longest label, "AGENT REPORTS REJECTION", has 23 characters and gets ": " after it, so 25
  // is the least indent that lines up all values. A longer label needs a larger one.
  print_fields(fields, 25);
}

Result<> file_show(Context& ctx, const FileShowArgs& args) {
  auto client = TRY(begin_command(ctx));
  auto request = client.metering_file_view().cn_uuid(args.cn_uuid).file_id(args.file_id);
  return report(ctx, TRY(request.send().context("show metering file")), print_file);
}

struct FileListArgs {
  FileShowArgs file;
  uint32_t after = 0;

  void declare(Args& a) {
    a.flatten(file);
    a.add(after, "--after <AFTER>", "Continue from this offset returned by an earlier page")
        .defaults_to(0);
  }

  // Builds and sends the request for either listing, whose types differ but share these setters.
  // It returns the unchecked result, so that each caller can add its own context to a failure.
  auto page_of(auto listing, uint32_t limit) const {
    return listing.cn_uuid(file.cn_uuid).file_id(file.file_id).after(after).limit(limit).send();
  }
};

// Prints nothing on the last page. The hint belongs to the table form; in JSON or YAML the offset
// is read from the reply itself.
void print_next_after(std::optional<uint32_t> next_after) {
  if (next_after) println("More rows are available; continue with --after {}.", *next_after);
}

// Memory is cut to two decimals of a GiB and may be absent. The silo comes from the run and not
// from its observation; standing last, it needs no width.
Row run_row(const admin::MeteringVmRun& run) {
  const auto& seen = run.observation;
  return {
      {"INSTANCE", seen.instance_id, UUID_WIDTH},
      {"FROM", seen.first_observed_at.to_display(), INSTANT_WIDTH},
      {"TO", seen.last_observed_at.to_display(), INSTANT_WIDTH},
      {"OBS", seen.observation_count, 5, Align::Right},
      {"CPU", seen.cpu_cap, 4, Align::Right},
      {"RAM-GIB", gib_label(seen.memory_bytes), 8, Align::Right},
      {"TENANT", seen.tenant_id, UUID_WIDTH},
      {"PROJECT", seen.project_id, UUID_WIDTH},
      {"SILO", run.silo_id},
  };
}

void print_file_runs(const admin::MeteringFileRunsResponse& page) {
  print_table(page.items, "(no compact VM runs)", run_row);
  print_next_after(page.next_after);
}

Result<> file_runs(Context& ctx, const FileListArgs& args) {
  auto client = TRY(begin_command(ctx));
  // The limit is worked out before page_of is entered, so one that is out of range ends the
  // command without a request.
  auto page = args.page_of(client.metering_file_runs_list(), TRY(request_limit(ctx.output)));
  return report(ctx, TRY(std::move(page).context("list metering file runs")), print_file_runs);
}

Row error_row(const admin::MeteringStoredError& stored) {
  return {
      {"MINUTE", stored.error.minute_of_period, 10, Align::Right},
      {"ORDINAL", stored.error.error_ordinal, 7, Align::Right},
      {"VM", stored.error.vm_uuid, UUID_WIDTH},
      {"CATEGORY", stored.error.category},
  };
}

void print_file_errors(const admin::MeteringFileErrorsResponse& page) {
  // Told apart from a file without errors: the table below may be empty in both cases, and only
  // this line says that details are lacking.
  if (page.error_detail_unavailable) {
    println("Detailed errors were not retained by this version-one summary.");
  }
  print_table(page.items, "(no detailed scan errors)", error_row);
  print_next_after(page.next_after);
}

Result<> file_errors(Context& ctx, const FileListArgs& args) {
  auto client = TRY(begin_command(ctx));
  auto page = args.page_of(client.metering_file_errors_list(), TRY(request_limit(ctx.output)));
  return report(ctx, TRY(std::move(page).context("list metering file errors")), print_file_errors);
}

constexpr Command COMMANDS[] = {
    command<file_show>("show", "Show the durable receipt and delivery state for one accepted file"),
    command<file_runs>("runs", "List compact VM runs stored for one accepted file"),
    command<file_errors>("errors", "List detailed scan errors stored for one accepted file"),
};

}  // namespace

// Named "file" on the command line; the extern declaration in commands.hpp makes the constant
// visible to the table that mounts it.
constinit const Command EVIDENCE_FILE =
    group("file", "Inspect accepted compact evidence files", COMMANDS);

}  // namespace corveladm::commands::metering
