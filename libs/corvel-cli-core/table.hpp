// Lists of records as aligned tables, or as JSON or YAML with the same rows in the same order.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-cli-core/output.hpp"
#include "corvel-cli-core/view.hpp"
#include "corvel-record/any_ref.hpp"

namespace corvel::cli {

using TextRow = std::vector<std::string>;

/// Pads finished texts to columns two blanks apart, measured in terminal cells. Headers widen
/// their columns even when they are left out.
std::string layout(const TextRow& headers, std::span<const Align> aligns,
                   std::span<const TextRow> rows, bool no_headers);

namespace detail {
Result<> render_list(const AnyView& view, record::AnyRef records, const OutputArgs& output);
Result<std::string> render_table(const AnyView& view, record::AnyRef records);
}  // namespace detail

/// Sorts, cuts and prints the records as the flags ask. On failure nothing has been printed.
template <class T>
Result<> render_list(const View<T>& view, const std::vector<T>& records, const OutputArgs& output) {
  return detail::render_list(view, records, output);
}

/// The default table of the records, for a report that places it itself.
template <class T>
Result<std::string> render_table(const View<T>& view, const std::vector<T>& records) {
  return detail::render_table(view, records);
}

}  // namespace corvel::cli
