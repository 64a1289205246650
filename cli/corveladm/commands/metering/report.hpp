// How every metering and billing command begins and prints. A reply is written whole as JSON or
// YAML, or as a report of fixed layout, which the flags for columns, order and headers leave alone.
#pragma once

#include "corvel-admin-client/types/billing.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/metering/timezone.hpp"

namespace corveladm::commands::metering {

/// The client, once the output flags are known not to contradict each other.
Result<Client> begin_command(Context& ctx);

/// The size of the one page that a listing shows: --limit, or 100.
Result<uint32_t> request_limit(const OutputArgs& output);

/// Prints the reply as JSON or YAML when asked to, and otherwise by `print(reply, extra...)`.
Result<> report(const Context& ctx, const auto& reply, auto print, const auto&... extra) {
  if (!TRY(emit(ctx.output, reply))) print(reply, extra...);
  return {};
}

/// A "label: value" line for each field, the value beginning no earlier than after `indent`
/// characters.
void print_fields(const Fields& fields, size_t indent = 0);

/// One value of a table, with the column in which it stands. A longer value is never cut.
struct Entry {
  std::string_view heading;
  Cell value;
  size_t width = 0;
  Align align = Align::Left;
};
using Row = std::vector<Entry>;

void print_header(const Row& row);
void print_row(const Row& row);

/// A header and `row_of(item, extra...)` for each item, or `when_empty` alone.
void print_table(const auto& items, std::string_view when_empty, auto row_of,
                 const auto&... extra) {
  if (items.empty()) return println("{}", when_empty);

  print_header(row_of(items.front(), extra...));
  for (const auto& item : items) print_row(row_of(item, extra...));
}

inline constexpr size_t UUID_WIDTH = 36;
inline constexpr size_t INSTANT_WIDTH = 25;

/// The closing line, which names the evidence that the answer was computed from.
void print_evidence_identity(const admin::EvidenceSetMetadata& evidence, bool backfill_incomplete,
                             const DisplayTimezone& timezone);
void print_storage_evidence_identity(const admin::StorageUsageEvidenceSet& evidence,
                                     const DisplayTimezone& timezone);

}  // namespace corveladm::commands::metering
