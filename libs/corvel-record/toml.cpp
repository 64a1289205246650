#include "corvel-record/toml.hpp"

#include <algorithm>
#include <vector>

// Compiled into this file: the shared library would be loaded by every command at its start.
#define TOML_HEADER_ONLY 1
#include <toml++/toml.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/reading/reader.hpp"
#include "corvel-record/sink.hpp"

namespace corvel::record {
namespace {

/// A stretch of the document. Line 0 is nowhere in particular.
struct Place {
  size_t line = 0;
  size_t column = 0;
  size_t width = 1;
};

Place place_of(const toml::source_region& region) {
  if (!region.begin) return {};
  bool is_one_line =
      region.end && region.end.line == region.begin.line && region.end.column > region.begin.column;
  return {.line = region.begin.line,
          .column = region.begin.column,
          .width = is_one_line ? region.end.column - region.begin.column : 1};
}

/// The document as JSON text, with the place in the document of every key and value in it.
class Translation {
 public:
  explicit Translation(const toml::table& root) { table(root, {}); }

  std::string_view json() const { return json_; }

  /// The place of the key or value that holds this byte of the JSON text.
  Place place_of_byte(size_t offset) const {
    auto after = std::ranges::upper_bound(marks_, offset, {}, &Mark::offset);
    return after == marks_.begin() ? Place() : std::prev(after)->place;
  }

 private:
  struct Mark {
    size_t offset;
    Place place;
  };

  void mark(Place place) { marks_.push_back({json_.size(), place}); }

  void text(std::string_view value) { json_ += to_json(std::string(value)); }

  // A table keeps its keys sorted; the reader wants them in the order of the document.
  void table(const toml::table& table, Place place) {
    std::vector<std::pair<const toml::key*, const toml::node*>> members;
    for (const auto& [key, node] : table) members.emplace_back(&key, &node);
    std::ranges::stable_sort(members, [](const auto& a, const auto& b) {
      return a.first->source().begin < b.first->source().begin;
    });

    mark(place);
    json_ += '{';
    for (const auto& [key, node] : members) {
      if (key != members.front().first) json_ += ',';
      mark(corvel::record::place_of(key->source()));
      text(key->str());
      json_ += ':';
      value(*node);
    }
    // A missing key is blamed on the closing brace, which stands for the whole table.
    mark(place);
    json_ += '}';
  }

  void array(const toml::array& array, Place place) {
    mark(place);
    json_ += '[';
    for (size_t i = 0; i < array.size(); ++i) {
      if (i > 0) json_ += ',';
      value(array[i]);
    }
    mark(place);
    json_ += ']';
  }

  void value(const toml::node& node) {
    Place place = corvel::record::place_of(node.source());
    if (auto* inner = node.as_table()) return table(*inner, place);
    if (auto* inner = node.as_array()) return array(*inner, place);

    mark(place);
    if (auto* flag = node.as_boolean()) {
      json_ += flag->get() ? "true" : "false";
    } else if (auto* integer = node.as_integer()) {
      json_ += fmt::format("{}", integer->get());
    } else if (auto* real = node.as_floating_point()) {
      // JSON has no infinity and no NaN; they read as their names, which no number takes.
      double number = real->get();
      std::isfinite(number) ? void(json_ += real_text(number)) : text(fmt::format("{}", number));
    } else if (auto* string = node.as_string()) {
      text(string->get());
    } else {
      json_ += "{\"$datetime\":";
      text(time_text(node));
      json_ += '}';
    }
  }

  static std::string time_text(const toml::node& node) {
    auto date = [](const toml::date& d) {
      return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
    };
    auto time = [](const toml::time& t) {
      std::string text = fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
      if (t.nanosecond != 0) text += fmt::format(".{:09}", t.nanosecond);
      return text;
    };
    if (auto* only = node.as_date()) return date(only->get());
    if (auto* only = node.as_time()) return time(only->get());

    const toml::date_time& both = node.as_date_time()->get();
    std::string text = fmt::format("{}T{}", date(both.date), time(both.time));
    if (!both.offset) return text;
    int minutes = both.offset->minutes;
    if (minutes == 0) return text + "Z";
    int size = std::abs(minutes);
    return text + fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', size / 60, size % 60);
  }

  std::string json_;
  std::vector<Mark> marks_;
};

/// The line of the document at `number`, counted from 1, without its line break.
std::string_view line_at(std::string_view text, size_t number) {
  for (size_t line = 1; line < number; ++line) {
    size_t end = text.find('\n');
    if (end == text.npos) return {};
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

/// "TOML parse error at line 3, column 1", the line with a marker under the place, and the reason.
Error framed(ReadError error, std::string_view text, Place place) {
  // The reason and the path are one line each, whatever a key or a value of the text holds.
  const std::string reason = scrub(error.reason);
  if (place.line == 0) {
    std::string message = reason;
    if (!error.path.empty()) message += fmt::format("\nin `{}`", scrub(error.path));
    return Error::of(std::move(error), std::move(message));
  }

  std::string_view line = line_at(text, place.line);
  // The marker keeps the tabs of the line, so that it stands under the place wherever tabs stop.
  std::string indent;
  std::string_view before = line;
  for (size_t column = 1; column < place.column && !before.empty(); ++column) {
    indent += pop_char(before) == '\t' ? '\t' : ' ';
  }
  std::string number = std::to_string(place.line);
  std::string gutter(number.size(), ' ');
  error.line = place.line;
  error.column = place.column;
  std::string message = fmt::format(
      "TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}{}\n{}", place.line,
      place.column, gutter, number, line, gutter, indent, std::string(place.width, '^'), reason);
  return Error::of(std::move(error), std::move(message));
}

}  // namespace

Result<> read_toml(std::string_view text, AnyOut out) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& fault) {
    ReadError error{.category = ReadError::Category::Syntax,
                    .reason = std::string(fault.description())};
    return framed(std::move(error), text, place_of(fault.source()));
  }

  Translation translation(root);
  Reader reader(translation.json(), Reader::Source::Toml);
  Result<> read = reader.read_all(out.type(), out.object());
  if (read) return read;

  ReadError error = *read.error().find<ReadError>();
  return framed(std::move(error), text, translation.place_of_byte(reader.fault_offset()));
}

}  // namespace corvel::record
