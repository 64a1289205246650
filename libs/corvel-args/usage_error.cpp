/*
 * Words the refusals of a command line and looks for the name that a mistyped word may have meant.
 * When nothing is close, the search returns an empty string, which suits the tip parameter: an
 * empty tip is left out of the message.
 */
#include "corvel-args/usage_error.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::args {
namespace {

constexpr size_t MIN_ABBREVIATION = 3;

// Insertions, deletions, replacements and swaps of neighbours each count as one.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> before_last(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;

  for (size_t i = 1; i <= a.size(); ++i) {
    // Three rows are enough, since a swap looks back two. The two exchanges must run in this
    // order; `row` then holds stale numbers that the loop overwrites.
    before_last.swap(last);
    last.swap(row);
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] != b[j - 1])});
      // `vcp` against `vpc` costs 1 here instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before_last[j - 2] + 1);
      }
    }
  }
  return row.back();
}

}  // namespace

Exit usage_error(const Node& node, std::string_view message, std::string_view tip) {
  std::string text = fmt::format("error: {}\n\n", message);
  if (!tip.empty()) text += fmt::format("  tip: {}\n\n", tip);
  text += fmt::format("Usage: {}\n\nFor more information, try '--help'.\n", node.usage());
  // Typed words may contain invalid UTF-8.
  return {.status = USAGE_STATUS, .text = from_utf8_lossy(text)};
}

std::string near_miss(std::string_view kind, std::string_view typed,
                      const std::vector<std::string>& candidates) {
  std::string word = ascii_lower(trim_start(typed, '-'));
  const std::string* best = nullptr;
  size_t best_distance = 0;
  for (const std::string& candidate : candidates) {
    std::string_view name = trim_start(candidate, '-');
    size_t distance = edit_distance(word, name);
    // The allowance grows with length: none for one letter, 1 for two to four, 2 for five to
    // seven.
    bool close = distance <= (word.size() + 1) / 3 ||
                 (word.size() >= MIN_ABBREVIATION && name.starts_with(word));
    // The strict comparison keeps the earlier candidate on a tie.
    if (close && (!best || distance < best_distance)) {
      best = &candidate;
      best_distance = distance;
    }
  }
  return best ? fmt::format("a similar {} exists: '{}'", kind, *best) : "";
}

}  // namespace corvel::args
