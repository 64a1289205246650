/*
 * Turns described values into JSON text and JSON text into described objects. For writing, `write`
 * walks the value and calls a `JsonSink`, whose `item()` puts the comma and line break due before
 * each key or value. For reading, a `Reader` made for the one call fills the object, either to the
 * end of the text or for its first value only. A `Value` is read by way of its compact text.
 */
#include "corvel-record/json.hpp"

#include <charconv>

#include "corvel-base/unicode.hpp"
#include "corvel-record/plain_run.hpp"
#include "corvel-record/reading/reader.hpp"
#include "corvel-record/sink.hpp"

namespace corvel::record {
namespace {

void append_escape(std::string& out, char c) {
  constexpr std::string_view MEANINGS = "\"\\\b\f\n\r\t";
  constexpr std::string_view LETTERS = "\"\\bfnrt";

  size_t index = MEANINGS.find(c);
  if (index == MEANINGS.npos) {
    out += fmt::format("\\u{:04x}", static_cast<int>(c));
  } else {
    out += {'\\', LETTERS[index]};
  }
}

/// Bytes that are not UTF-8 become U+FFFD.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  while (true) {
    const size_t plain = plain_run(text);
    out.append(text.data(), plain);
    text.remove_prefix(plain);
    if (text.empty()) break;

    const char32_t c = pop_char(text);
    // An ASCII character that ends a plain run is one that needs an escape; anything above is
    // written out as UTF-8.
    c < 0x80 ? append_escape(out, static_cast<char>(c)) : append_utf8(out, c);
  }
  out += '"';
}

// Commas and line breaks depend only on `after_`, the kind of thing written last, so the calls
// must come in document order and each begin must have its end.
class JsonSink final : public Sink {
 public:
  enum class Layout { Compact, Pretty };

  static std::string text_of(AnyRef value, Layout layout) {
    JsonSink sink(layout);
    write(value, sink);
    // A member is not moved by a plain `return`, so without the move the whole text would be
    // copied.
    return std::move(sink.out_);
  }

  void null() override { item() += "null"; }
  void boolean(bool value) override { item() += value ? "true" : "false"; }
  void natural(uint64_t value) override { digits(value); }
  void integer(int64_t value) override { digits(value); }
  void real(double value) override { item() += real_text(value); }
  void text(std::string_view value) override { append_string(item(), value); }

  void begin_list() override { open('['); }
  void end_list() override { close(']'); }
  void begin_object() override { open('{'); }
  void end_object() override { close('}'); }

  void key(std::string_view name) override {
    append_string(item(), name);
    out_ += ':';
    if (is_pretty_) out_ += ' ';
    // Overrides the `Item` that `item()` has just set, so that the value follows the colon without
    // a comma or a new line.
    after_ = After::Key;
  }

 private:
  enum class After { Key, Bracket, Item };

  explicit JsonSink(Layout layout) : is_pretty_(layout == Layout::Pretty) {}

  /// Writes what must come before the next key or value.
  std::string& item() {
    if (after_ == After::Item) out_ += ',';
    // The first item behind a bracket gets a new line but no comma.
    if (after_ != After::Key) new_line();
    after_ = After::Item;
    return out_;
  }

  void new_line() {
    if (is_pretty_) (out_ += '\n').append(2 * depth_, ' ');
  }

  void open(char bracket) {
    item() += bracket;
    ++depth_;
    after_ = After::Bracket;
  }

  void close(char bracket) {
    // The depth drops first, so that the closing bracket lines up with the line that opened it. An
    // empty container still has `Bracket` here and stays `[]`, even in the pretty layout.
    --depth_;
    if (after_ == After::Item) new_line();
    out_ += bracket;
    after_ = After::Item;
  }

  template <class Integer>
  void digits(Integer value) {
    // The longest 64-bit integers take 20 characters, sign included, so `to_chars` cannot run out
    // of room.
    char buffer[24];
    item().append(buffer, std::to_chars(buffer, std::end(buffer), value).ptr);
  }

  std::string out_;
  bool is_pretty_;
  size_t depth_ = 0;
  // Like a member's value, the document has nothing before it.
  After after_ = After::Key;
};

}  // namespace

Result<> read_json(std::string_view text, AnyOut out) {
  return Reader(text, Reader::Source::Text).read_all(out.type(), out.object());
}

Result<> read_json_prefix(std::string_view text, AnyOut out) {
  return Reader(text, Reader::Source::Text).read_first(out.type(), out.object());
}

Result<> read_json(std::string_view text, AnyOut out, std::vector<std::string>& skipped) {
  Reader reader(text, Reader::Source::Text);
  // Must come before the read, which adds to the caller's list as it meets the keys.
  reader.list_skipped_keys(&skipped);
  return reader.read_all(out.type(), out.object());
}

Result<> read_json_prefix(std::string_view text, AnyOut out, std::vector<std::string>& skipped) {
  Reader reader(text, Reader::Source::Text);
  reader.list_skipped_keys(&skipped);
  return reader.read_first(out.type(), out.object());
}

// Going through the text keeps the reading rules in one place, at the price of one fast write.
Result<> read_value(const Value& value, AnyOut out) {
  std::string text = to_json(value);
  // `Document` keeps line and column at 0 in an error, since they would point into a text that the
  // caller has not seen.
  return Reader(text, Reader::Source::Document).read_all(out.type(), out.object());
}

std::string to_json(AnyRef value) {
  return JsonSink::text_of(value, JsonSink::Layout::Compact);
}

std::string to_json_pretty(AnyRef value) {
  return JsonSink::text_of(value, JsonSink::Layout::Pretty);
}

}  // namespace corvel::record
