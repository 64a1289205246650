/*
 * Walks two documents together from the root and appends a line for each difference, with the
 * member's JSON Pointer as its path. Equal subtrees end the walk early, two objects are descended
 * into, and any other pair becomes a single change line.
 */
#include "corveladm/commands/intent/diff.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corveladm::intent {
namespace {

using record::Value;

constexpr size_t LONGEST_VALUE = 72;

std::string render_value(const Value& value) {
  const auto text = value.to_string();
  const auto start = first_chars(text, LONGEST_VALUE);
  // The comparison with the full text keeps the ellipsis off values that were not cut.
  return start == text ? text : fmt::format("{}…", start);
}

/// The JSON Pointer (RFC 6901) of a member.
std::string child_path(std::string_view path, std::string_view key) {
  // The tilde is escaped first; the other way round, the `~1` made from a slash would turn into
  // `~01`. The key `a/b~c` becomes `a~1b~0c`.
  return fmt::format("{}/{}", path, replace_all(replace_all(key, "~", "~0"), "/", "~1"));
}

void diff_walk(std::string_view path, const Value& before, const Value& after,
               std::vector<std::string>& out) {
  if (before == after) return;
  if (!before.is_object() || !after.is_object()) {
    out.push_back(fmt::format("~ {}: {} -> {}", path.empty() ? "/" : path, render_value(before),
                              render_value(after)));
    return;
  }

  for (const auto& [key, value] : before.members()) {
    if (const Value* kept = after.find(key)) {
      diff_walk(child_path(path, key), value, *kept, out);
    } else {
      out.push_back(fmt::format("- {}: {}", child_path(path, key), render_value(value)));
    }
  }
  for (const auto& [key, value] : after.members()) {
    if (before.find(key)) continue;
    out.push_back(fmt::format("+ {}: {}", child_path(path, key), render_value(value)));
  }
}

}  // namespace

std::vector<std::string> diff_lines(const Value& before, const Value& after) {
  std::vector<std::string> out;
  diff_walk("", before, after, out);
  return out;
}

}  // namespace corveladm::intent
