// The wording, the path and the position of read errors. Scripts and peers match on these texts.

#include <algorithm>

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/reading/reader.hpp"

namespace corvel::record {
namespace {

// Hiding drops the content of scalars and leaves the name of their type: "integer" in place of
// "integer `5`". Sequences, maps and null show no content either way. Integers are tested before
// numbers, so that only the other numbers are called floating point.
std::string describe(const Value& found, bool hides_value) {
  if (hides_value && (found.is_bool() || found.is_number() || found.is_string())) {
    if (found.is_bool()) return "boolean";
    if (found.is_integer()) return "integer";
    return found.is_number() ? "floating point" : "string";
  }
  if (found.is_bool()) return fmt::format("boolean `{}`", found);
  if (found.is_integer()) return fmt::format("integer `{}`", found);
  if (found.is_number()) return fmt::format("floating point `{}`", found);
  if (auto text = found.as_string()) return "string " + quote(*text);
  if (found.is_array()) return "sequence";
  return found.is_object() ? "map" : "null";
}

/// "unknown field `x`, expected `a` or `b`".
std::string unknown(std::string_view noun, std::string_view given,
                    const std::vector<std::string_view>& known) {
  // The given name is the document's and may hold controls; the message is printed as one line.
  std::string head = fmt::format("unknown {} `{}`", noun, scrub(given));
  if (known.empty()) return fmt::format("{}, there are no {}s", head, noun);
  // One name has no separator and gives "expected `a`"; two give "expected `a` or `b`".
  if (known.size() <= 2) return fmt::format("{}, expected `{}`", head, join(known, "` or `"));
  return fmt::format("{}, expected one of `{}`", head, join(known, "`, `"));
}

}  // namespace

std::string ReadError::message() const {
  if (line == 0) return reason;
  return fmt::format("{} at line {} column {}", reason, line, column);
}

// Like the other methods that set a fault, this gives false, so a reading method can return the
// call directly. A list or object is not read: an empty one stands in for it, as the message names
// only its kind.
bool Reader::wrong_type(std::string_view expecting) {
  int c = lexer_.peek();
  if (c == '[') return wrong_type(Array{}, expecting);
  if (c == '{') return wrong_type(Object{}, expecting);

  // A scalar is read to its end, and a fault inside it comes first.
  Value found;
  return read_scalar(found) && wrong_type(found, expecting);
}

bool Reader::wrong_type(const Value& found, std::string_view expecting) {
  return lexer_.refuse(
      fmt::format("invalid type: {}, expected {}", describe(found, hides_values_), expecting));
}

bool Reader::wrong_value(const Value& found, std::string_view expecting) {
  return lexer_.refuse(
      fmt::format("invalid value: {}, expected {}", describe(found, hides_values_), expecting));
}

bool Reader::wrong_length(size_t length, std::string_view expecting) {
  return lexer_.refuse(fmt::format("invalid length {}, expected {}", length, expecting));
}

bool Reader::missing_field(std::string_view key) {
  return lexer_.refuse(fmt::format("missing field `{}`", key));
}

bool Reader::duplicate_field(std::string_view key) {
  // A fault of a key lies at the end of the white space behind it.
  lexer_.peek();
  return lexer_.refuse(fmt::format("duplicate field `{}`", key));
}

bool Reader::unknown_field(const Type& record, std::string_view key) {
  lexer_.peek();
  // The fields of such a record are not all the keys it may take, so the message lists none.
  if (record.has_flattened) return lexer_.refuse(fmt::format("unknown field `{}`", key));

  std::vector<std::string_view> known;
  for (const Field& field : record.fields) known.push_back(field.key);
  return lexer_.refuse(unknown("field", key, known));
}

bool Reader::unknown_variant(const Type& type, std::string_view name) {
  std::vector<std::string_view> known;
  for (const Variant& variant : type.variants) known.push_back(variant.wire);
  return lexer_.refuse(unknown("variant", name, known));
}

bool Reader::under(const Key& key) {
  // A second lexer reads the key again, which leaves the place and fault of `lexer_` as they are.
  // `key.start` must be the offset of the opening quote, because `string` takes one byte before it
  // reads. The view may point into the second lexer's buffer, hence the copy into the step.
  Lexer again(text_);
  again.seek(key.start);
  std::string_view text;
  again.string(text);
  path_.push_back({Step::Kind::Key, std::string(text)});
  return false;
}

bool Reader::under(size_t index) {
  // Steps are added while the failed read returns outwards, so the innermost comes first.
  path_.push_back({Step::Kind::Index, fmt::format("[{}]", index)});
  return false;
}

bool Reader::under_unreadable_key() {
  path_.push_back({Step::Kind::UnreadableKey, "?"});
  return false;
}

std::string Reader::written(std::span<const Step> steps) {
  std::string path;
  for (size_t i = 0; i < steps.size(); ++i) {
    // An index brings its own brackets and needs no dot: `nodes`, `[0]`, `storage` give
    // "nodes[0].storage".
    if (i > 0 && steps[i].kind != Step::Kind::Index) path += '.';
    path += steps[i].text;
  }
  return path;
}

void Reader::list_skipped(std::string_view key) {
  // `trail_` is written as it stands, outermost step first, unlike `path_`, which has to be
  // reversed.
  std::string path = written(trail_);
  if (!trail_.empty()) path += '.';
  path += key;
  // Records flattened side by side each pass over the keys that none of them names.
  if (listed_.insert(path).second) skipped_->push_back(std::move(path));
}

// To be called once, after a failure: it moves the reason out of the fault and turns `path_` round
// in place.
Error Reader::error() {
  Lexer::Fault& fault = lexer_.fault();
  ReadError error{.category = fault.category, .reason = std::move(fault.reason)};

  if (source_ == Source::Text) {
    std::string_view before = text_.substr(0, saturating_sub<size_t>(fault.end, 1));
    // Without a line break `rfind` gives `npos`, and adding 1 wraps it to 0, the start of the
    // text.
    size_t line_start = before.rfind('\n') + 1;
    error.line = 1 + std::ranges::count(before, '\n');
    error.column = fault.end - line_start;
  }

  // A lone unreadable key would give the path "?", so the path stays empty instead.
  bool says_nothing = path_.size() == 1 && path_[0].kind == Step::Kind::UnreadableKey;
  if (!says_nothing) {
    std::ranges::reverse(path_);
    error.path = written(path_);
  }
  return Error::of(std::move(error));
}

}  // namespace corvel::record
