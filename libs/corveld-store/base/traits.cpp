/*
 * Reads traits from command-line text, prints them back in the same syntax, and checks keys,
 * values and whole maps. An argument is split into key and value, the value is read by its written
 * form and then checked, and the pairs are gathered in a map. The limits on map size are kept
 * apart in the two validate functions, so a parsed map still has to pass one of them.
 */
#include "corveld-store/base/traits.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"

namespace corvel::store {

// Untagged, so the JSON that to_string falls back on is a bare string or array, which parse can
// read.
CORVEL_UNION(TraitValue, doc("One trait value."), untagged, ALTERNATIVE(Bool, "Bool"),
             ALTERNATIVE(String, "String"), ALTERNATIVE(List, "List"));

namespace {

constexpr size_t MAX_KEY_BYTES = 64;
constexpr size_t MAX_STRING_BYTES = 128;
constexpr size_t MAX_LIST_ITEMS = 32;
constexpr size_t MAX_TRAITS = 32;
constexpr const char* CLASS_KEYS[] = {"cpu-class", "disk-class"};
// 32 - 2 = 30, which leaves room under MAX_TRAITS for the two class keys.
constexpr size_t MAX_REQUEST_TRAITS = MAX_TRAITS - std::size(CLASS_KEYS);

bool holds(std::string_view text, bool (*test)(char32_t)) {
  return std::ranges::any_of(to_chars(text), test);
}

// The size test keeps a lone quote from counting as both ends, and lets read_list cut off two
// characters.
bool is_enclosed(std::string_view text, char open, char close) {
  return text.size() >= 2 && text.starts_with(open) && text.ends_with(close);
}

bool is_key_char(char c) {
  return is_alnum(c) || std::string_view("-_.:/").contains(c);
}

// The admitted characters leave out '=', the sign that parts a key from its value in an argument.
Result<> check_key(std::string_view key) {
  if (!key.empty() && key.size() <= MAX_KEY_BYTES && all_bytes(key, is_key_char)) return {};
  return fail(
      "trait key {} must be 1 to {} characters of letters, digits, '-', '_', '.', ':' or '/'",
      quote(key), MAX_KEY_BYTES);
}

Result<> check_string(std::string_view text) {
  if (!text.empty() && text.size() <= MAX_STRING_BYTES && !holds(text, is_control)) return {};
  return fail("a trait string must be 1 to {} bytes with no control characters", MAX_STRING_BYTES);
}

// Needs text that is already enclosed in brackets. [a, b] is not JSON, so it is split at the comma
// into a and b, while ["a,b"] is JSON and stays one item. In the split form a quote is an ordinary
// character of its item.
Result<TraitValue::List> read_list(std::string_view text) {
  const auto inner = text.substr(1, text.size() - 2);
  if (trim(inner).empty()) return fail("a list trait needs at least one value");
  if (auto json = record::from_json<TraitValue::List>(text)) return json;

  TraitValue::List items;
  for (auto piece : split(inner, ",")) items.emplace_back(trim(piece));
  return items;
}

Result<TraitValue> read_unchecked(std::string_view text) {
  if (text == "true" || text == "false") return TraitValue(text == "true");
  if (is_enclosed(text, '[', ']')) return TraitValue(TRY(read_list(text)));
  if (!is_enclosed(text, '"', '"')) return TraitValue(std::string(text));

  auto decoded = record::from_json<std::string>(text);
  if (!decoded) return fail("{}: {}", text, decoded.error());
  return TraitValue(*decoded);
}

// Bare, the string true would read back as a Bool and [x] as a list. White space would survive
// parse, but format_traits sets its traits apart with spaces.
bool string_needs_quotes(std::string_view text) {
  return text.empty() || text == "true" || text == "false" || text.starts_with('"') ||
         is_enclosed(text, '[', ']') || holds(text, is_whitespace);
}

bool item_needs_quotes(std::string_view item) {
  return item.empty() || item.find_first_of("\",[]") != item.npos || holds(item, is_whitespace);
}

}  // namespace

Result<TraitValue> TraitValue::parse(std::string_view text) {
  auto value = TRY(read_unchecked(text));
  // The check comes after decoding, so the 128 bytes are counted without the quotes or escapes of
  // a JSON string.
  TRY(check_value(value));
  return value;
}

std::string TraitValue::to_string() const {
  if (const auto* text = get_if<String>(); text && !string_needs_quotes(*text)) return *text;
  // A single item that needs quotes sends the whole list to JSON, because the comma-split form
  // would keep the quotes as text.
  if (const auto* list = get_if<List>(); list && std::ranges::none_of(*list, item_needs_quotes))
    return "[" + join(*list, ",") + "]";
  return record::to_json(*this);
}

Result<> check_value(const TraitValue& value) {
  if (const auto* text = value.get_if<TraitValue::String>()) return check_string(*text);
  if (const auto* list = value.get_if<TraitValue::List>()) {
    if (list->empty() || list->size() > MAX_LIST_ITEMS)
      return fail("a list trait holds 1 to {} strings", MAX_LIST_ITEMS);
    for (const auto& item : *list) TRY(check_string(item));
  }
  return {};
}

Result<std::pair<std::string, TraitValue>> parse_trait_arg(std::string_view argument) {
  const auto halves = split_once(argument, "=");
  if (!halves) return fail("{}: expected key=value", argument);

  const auto [key, text] = *halves;
  TRY(check_key(key));
  auto value = TraitValue::parse(text);
  if (!value) return fail("{}: {}", key, value.error());
  return std::pair{std::string(key), *value};
}

Result<Traits> parse_traits(const std::vector<std::string>& arguments) {
  Traits traits;
  for (const auto& argument : arguments) {
    auto [key, value] = TRY(parse_trait_arg(argument));
    traits.insert_or_assign(key, value);
  }
  return traits;
}

Result<> validate_traits(const Traits& traits) {
  if (traits.size() > MAX_TRAITS) return fail("at most {} traits", MAX_TRAITS);

  for (const auto& [key, value] : traits) {
    // Keys and values are checked again here because a map read from JSON has passed neither test.
    TRY(check_key(key));
    if (auto checked = check_value(value); !checked) return fail("{}: {}", key, checked.error());
  }
  return {};
}

Result<> validate_request_traits(const Traits& traits) {
  TRY(validate_traits(traits));
  // A map of 31 or 32 traits passes validate_traits and fails here.
  if (traits.size() > MAX_REQUEST_TRAITS)
    return fail("at most {} traits: placement adds cpu-class and disk-class", MAX_REQUEST_TRAITS);

  for (const char* key : CLASS_KEYS) {
    if (traits.contains(key))
      return fail("{} comes from the cpu_class and disk_class fields; it cannot be set as a trait",
                  key);
  }
  return {};
}

std::string format_traits(const Traits& traits) {
  // The map is ordered by key, so equal maps give equal text.
  return join(traits, " ",
              [](const auto& trait) { return trait.first + "=" + trait.second.to_string(); });
}

}  // namespace corvel::store
