/*
 * Gives the metering commands their common start, page size and text layout. A command calls
 * begin_command first, then request_limit if it lists pages, and prints through the functions
 * below. Header and rows share print_row, so their columns cannot drift apart.
 */
#include "corveladm/commands/metering/report.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"

namespace corveladm::commands::metering {
namespace {

constexpr uint32_t DEFAULT_PAGE_SIZE = 100;
constexpr std::string_view EVALUATED_AT = "%Y-%m-%dT%H:%M:%S%f%:z";

// Counts characters, not bytes, so text beyond ASCII still lines up. Text wider than the column
// gets no blanks and pushes the rest of its line to the right.
std::string padded(const std::string& text, size_t width, Align align) {
  const std::string blanks(saturating_sub(width, char_count(text)), ' ');
  return align == Align::Left ? text + blanks : blanks + text;
}

}  // namespace

Result<Client> begin_command(Context& ctx) {
  // Comes before the client is made, so contradictory output flags are reported first.
  TRY(ctx.output.format());
  return ctx.client();
}

Result<uint32_t> request_limit(const OutputArgs& output) {
  const uint64_t limit = output.limit.value_or(DEFAULT_PAGE_SIZE);
  if (limit <= UINT32_MAX) return static_cast<uint32_t>(limit);
  return fail("out of range integral type conversion attempted")
      .context("--limit must fit in a 32-bit page size");
}

void print_fields(const Fields& fields, size_t indent) {
  for (const auto& [label, value] : fields) {
    println("{}{}", padded(label + ": ", indent, Align::Left), value.shown());
  }
}

void print_header(const Row& row) {
  Row header = row;
  // Only the values are replaced; width and alignment stay, which puts each heading exactly over
  // its column.
  for (auto& entry : header) entry.value = entry.heading;
  print_row(header);
}

void print_row(const Row& row) {
  println("{}", join(row, "  ", [](const Entry& entry) {
            return padded(entry.value.shown(), entry.width, entry.align);
          }));
}

void print_evidence_identity(const admin::EvidenceSetMetadata& evidence, bool backfill_incomplete,
                             const DisplayTimezone& timezone) {
  println("Evidence set: {} files, digest {}, evaluated {}{}", evidence.source_file_count,
          evidence.evidence_digest, timezone.local_format(evidence.evaluated_at, EVALUATED_AT),
          backfill_incomplete ? " (index backfill incomplete)" : "");
}

void print_storage_evidence_identity(const admin::StorageUsageEvidenceSet& evidence,
                                     const DisplayTimezone& timezone) {
  println("Evidence set: {} hourly rows, digest {}, evaluated {}", evidence.evidence_row_count,
          evidence.evidence_digest, timezone.local_format(evidence.evaluated_at, EVALUATED_AT));
}

}  // namespace corveladm::commands::metering
