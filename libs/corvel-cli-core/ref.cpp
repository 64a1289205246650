/*
 * Reads an operator's text as a reference and finds the one candidate it designates. Ref::parse
 * settles the possible readings without seeing the candidates, and pick_index weighs them against
 * the names and ids it is given.
 */
#include "corvel-cli-core/ref.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-cli-core/cli_error.hpp"

namespace corvel::cli {
namespace {

constexpr size_t SHORTEST_PREFIX = 4;

std::string hex_of(std::string_view text) {
  // "3F2A-9c" becomes "3f2a9c", the form that matches_id compares with the start of an id.
  return ascii_lower(replace_all(text, "-", ""));
}

std::vector<size_t> matches(const Ref& ref, const std::vector<Candidate>& candidates) {
  const std::string name = ref.to_string();
  std::vector<size_t> by_name;
  std::vector<size_t> by_id;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // Counting yields one entry per candidate, even if it bears the name twice.
    if (!ref.id() && std::ranges::count(candidates[i].names, name) > 0) by_name.push_back(i);
    if (ref.matches_id(candidates[i].id)) by_id.push_back(i);
  }
  return by_name.empty() ? by_id : by_name;
}

}  // namespace

Ref Ref::parse(std::string_view text) {
  if (auto id = Uuid::parse(text)) return *id;

  Ref ref;
  ref.text_ = text;
  // The text is kept as well, so "cafe" can be a name or a prefix. Dashes do not count: "ab-c" has
  // three digits and is a name alone.
  if (auto hex = hex_of(text); hex.size() >= SHORTEST_PREFIX && all_bytes(hex, is_hex_digit)) {
    ref.hex_prefix_ = std::move(hex);
  }
  return ref;
}

bool Ref::matches_id(Uuid id) const {
  return is_prefix() ? id.simple().starts_with(hex_prefix_) : id_ == id;
}

Result<size_t> pick_index(const Ref& ref, const std::vector<Candidate>& candidates,
                          std::string_view noun, std::string_view scope) {
  const auto chosen = matches(ref, candidates);
  if (chosen.size() == 1) return chosen.front();

  const auto quoted = quote(ref.to_string());
  if (chosen.empty()) {
    return not_found("no {} with name or id {}{}{}", noun, quoted, scope.empty() ? "" : " ", scope);
  }

  CliError::Ambiguous several{.what =
                                  fmt::format("{} matches {} {}s", quoted, chosen.size(), noun)};
  for (size_t i : chosen)
    several.candidates.push_back(client::label(candidates[i].id, candidates[i].names));
  return cli_error({std::move(several)});
}

}  // namespace corvel::cli
