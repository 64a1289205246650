/*
 * Reads text as an API name, or as a name or an id. Name::parse checks the length and then the
 * pattern, and NameOrId::parse tries a uuid before it tries a name.
 */
#include "corvel-client-core/name.hpp"

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/table.hpp"

namespace corvel::client {
namespace {

constexpr size_t MAX_NAME_LENGTH = 63;

/// The API's own statement of the rule that `matches_pattern` applies.
constexpr std::string_view PATTERN =
    "^(?![0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)"
    "^[a-z]([a-zA-Z0-9-]*[a-zA-Z0-9]+)?$";

bool matches_pattern(std::string_view text) {
  if (text.empty() || !is_lower(text.front()) || text.back() == '-') return false;
  // Only the hyphenated form is refused here. 32 bare hex digits that begin with a lower-case
  // letter still pass as a Name, and become an id only through NameOrId, which asks Uuid::parse
  // first.
  if (Uuid::parse_hyphenated(text)) return false;
  return all_bytes(text, [](char c) { return is_alnum(c) || c == '-'; });
}

}  // namespace

Result<Name> Name::parse(std::string_view text) {
  // Checked before the pattern, so a text that breaks both rules is reported as too long.
  if (char_count(text) > MAX_NAME_LENGTH) return fail("longer than 63 characters");
  if (!matches_pattern(text)) return fail("doesn't match pattern \"{}\"", PATTERN);

  Name name;
  name.text_ = text;
  return name;
}

Result<NameOrId> NameOrId::parse(std::string_view text) {
  if (auto id = Uuid::parse(text)) return NameOrId{*id};
  if (auto name = Name::parse(text)) return NameOrId{*name};
  return fail("string conversion failed for all variants");
}

std::string NameOrId::to_string() const {
  return std::visit([](const auto& held) { return held.to_string(); }, value);
}

CORVEL_TEXT(Name, "a string", Name::parse, &Name::to_string);
CORVEL_TEXT(NameOrId, "a string", NameOrId::parse, &NameOrId::to_string);

}  // namespace corvel::client
