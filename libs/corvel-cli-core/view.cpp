/*
 * Turns the output flags into the columns to show and the terms to sort by, checking each name
 * against the view's own columns. Both lists take a name with a dot that is no column as a path
 * into the raw record, and refuse other unknown names with a usage error. The check runs the same
 * parsers and drops their results, so it refuses just what they would.
 */
#include "corvel-cli-core/view.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/cli_error.hpp"

namespace corvel::cli {

std::string Selected::header() const {
  return to_upper(name);
}

Result<std::vector<Selected>> AnyView::select(const OutputArgs& output) const {
  std::string_view list = output.long_ ? lists_.long_list : lists_.default_list;
  if (output.output) list = *output.output;

  std::vector<Selected> chosen;
  for (auto piece : split(list, ",")) {
    const auto name = trim(piece);
    if (!column(name) && !name.contains('.')) {
      return usage_error(
          "unknown column {}; known columns: {}. A dotted path such as `sysinfo.hostname` reads "
          "the raw record.",
          quote(name), known_columns());
    }
    // A null column pointer marks a dotted path.
    chosen.push_back({std::string(name), column(name)});
  }
  return chosen;
}

Result<std::vector<SortTerm>> AnyView::sort_terms(const OutputArgs& output) const {
  std::vector<SortTerm> terms;
  for (auto piece : split(output.sort ? *output.sort : lists_.default_sort, ",")) {
    const auto entry = trim(piece);
    // Passing over empty entries lets an empty sort list yield no terms instead of an error.
    if (entry.empty()) continue;

    const bool descending = entry.starts_with('-');
    // One hyphen at most is taken off, so "-age" sorts by "age" descending, while "--age" leaves
    // the unknown name "-age".
    const auto name = entry.substr(descending ? 1 : 0);
    if (!column(name) && !name.contains('.')) {
      // Surplus hyphens are shown only where they are what is wrong.
      const auto bare = trim_start(name, '-');
      // For "--age" this quotes "-age", as "age" alone would be a known column; for "--bogus" it
      // quotes "bogus".
      return usage_error("unknown sort column {}; known columns: {}",
                         quote(bare.empty() || column(bare) ? name : bare), known_columns());
    }
    terms.push_back({{std::string(name), column(name)}, descending});
  }
  return terms;
}

Result<> AnyView::check(const OutputArgs& output) const {
  TRY(output.format());
  TRY(select(output));
  TRY(sort_terms(output));
  return {};
}

std::string AnyView::known_columns() const {
  return join(columns_, ", ", [](const Column& each) { return each.name; });
}

}  // namespace corvel::cli
