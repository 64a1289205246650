#include "corvel-cli-core/table.hpp"

#include <numeric>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-record/json.hpp"

namespace corvel::cli {
namespace {

using record::AnyRef;
using Rows = std::vector<AnyRef>;

Cell cell_of(const Selected& selected, AnyRef row) {
  if (selected.column) return selected.column->cell(row.object());

  // Only the member in which the path starts is converted.
  const auto [member, rest] = *split_once(selected.name, ".");
  return path_cell(record::member_of(row, member), rest);
}

SortKey key_of(const Selected& selected, AnyRef row) {
  if (selected.column) return selected.column->key(row.object());
  return cell_of(selected, row).text().value_or("-");
}

/// The rows in their stable order, cut to `--limit`.
Result<Rows> arrange(const AnyView& view, AnyRef records, const OutputArgs& output) {
  const auto terms = TRY(view.sort_terms(output));

  std::vector<SortKey> keys;
  keys.reserve(records.size() * terms.size());
  for (size_t i = 0; i < records.size(); ++i) {
    for (const auto& term : terms) keys.push_back(key_of(term.by, records[i]));
  }

  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(order, [&](size_t a, size_t b) {
    for (size_t t = 0; t < terms.size(); ++t) {
      const auto ordering = keys[a * terms.size() + t].cmp(keys[b * terms.size() + t]);
      if (ordering != 0) return (ordering < 0) != terms[t].descending;
    }
    return false;
  });
  if (output.limit && *output.limit < order.size()) order.resize(*output.limit);

  Rows rows;
  for (size_t index : order) rows.push_back(records[index]);
  return rows;
}

Result<std::string> table_of(const AnyView& view, const Rows& rows, const OutputArgs& output) {
  const auto columns = TRY(view.select(output));

  TextRow headers;
  std::vector<Align> aligns;
  for (const auto& column : columns) {
    headers.push_back(column.header());
    aligns.push_back(column.align());
  }

  std::vector<TextRow> texts(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    texts[i].reserve(columns.size());
    for (const auto& column : columns) texts[i].push_back(cell_of(column, rows[i]).shown());
  }
  return layout(headers, aligns, texts, output.no_headers);
}

/// Prints a non-empty list as pretty JSON. Only one generic value and one batch of text live at a
/// time, since first touching memory costs more than filling it.
void print_json(const Rows& rows) {
  constexpr size_t BATCH_BYTES = 64 << 10;

  std::string text = "[";
  record::Array one(1);
  for (const auto& row : rows) {
    if (text.size() >= BATCH_BYTES) {
      print_raw(text);
      text.clear();
    }
    one[0] = record::to_value(row);
    const auto bracketed = record::to_json_pretty(one);
    text.append(bracketed, 1, bracketed.size() - 3) += ',';
  }
  text.pop_back();
  print_raw(text += "\n]\n");
}

void append_line(std::string& text, const TextRow& cells, std::span<const size_t> widths,
                 std::span<const Align> aligns) {
  for (size_t i = 0; i < std::min(cells.size(), widths.size()); ++i) {
    const size_t fill = widths[i] - display_width(cells[i]);
    if (i > 0) text += "  ";
    if (aligns[i] == Align::Right) text.append(fill, ' ');
    text += cells[i];
    if (aligns[i] == Align::Left && i + 1 < widths.size()) text.append(fill, ' ');
  }
  text += '\n';
}

}  // namespace

std::string layout(const TextRow& headers, std::span<const Align> aligns,
                   std::span<const TextRow> rows, bool no_headers) {
  std::vector<size_t> widths;
  for (const auto& header : headers) widths.push_back(display_width(header));
  for (const auto& row : rows) {
    for (size_t i = 0; i < std::min(row.size(), widths.size()); ++i) {
      widths[i] = std::max(widths[i], display_width(row[i]));
    }
  }

  std::string text;
  text.reserve((rows.size() + 1) * std::reduce(widths.begin(), widths.end(), 2 * widths.size()));
  if (!no_headers) append_line(text, headers, widths, aligns);
  for (const auto& row : rows) append_line(text, row, widths, aligns);
  return text;
}

Result<> detail::render_list(const AnyView& view, AnyRef records, const OutputArgs& output) {
  const auto format = TRY(output.format());
  const auto rows = TRY(arrange(view, records, output));

  if (format == OutputFormat::Table) {
    print_raw(TRY(table_of(view, rows, output)));
  } else if (format == OutputFormat::Json && !rows.empty()) {
    print_json(rows);
  } else {
    record::Array raw;
    for (const auto& row : rows) raw.push_back(record::to_value(row));
    TRY(emit_value(format, raw));
  }
  return {};
}

Result<std::string> detail::render_table(const AnyView& view, AnyRef records) {
  return table_of(view, TRY(arrange(view, records, {})), {});
}

}  // namespace corvel::cli
