/*
 * Turns the text of an argument into a boolean, a path or the index of an enumeration member, and
 * lists the words that an enumeration accepts.
 */
#include "corvel-args/value.hpp"

#include "corvel-record/type.hpp"

namespace corvel::args {

using record::detail::Spelling;

Result<bool> parse_bool(std::string_view text) {
  // The match is exact: "True", "1" and an empty text are all refused.
  if (text != "true" && text != "false") return fail("expected true or false");
  return text == "true";
}

Result<std::filesystem::path> parse_path(std::string_view text) {
  if (text.empty()) return fail("a path cannot be empty");
  return std::filesystem::path(text);
}

std::vector<Choice> member_choices(const record::Type& enumeration) {
  std::vector<Choice> choices;
  for (const record::Variant& member : enumeration.variants) {
    if (member.is_off_command_line) continue;
    choices.push_back({.name = spell(enumeration, member.index, Spelling::CommandLine),
                       .help = spell(enumeration, member.index, Spelling::Help)});
  }
  return choices;
}

Result<size_t> parse_member(const record::Type& enumeration, std::string_view text) {
  // The same spelling as in `member_choices`, so the words offered there are the ones looked up
  // here.
  if (auto index = find_member(enumeration, text, Spelling::CommandLine)) return *index;
  return fail("not a known value");
}

}  // namespace corvel::args
