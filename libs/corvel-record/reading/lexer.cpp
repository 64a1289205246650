/*
 * Takes JSON text apart for a reader, moving `here_` forward over what has been accepted. A method
 * that fails records category, reason and end offset in `fault_`, and gives false or
 * `Next::Failed`. A container is read by `enter`, then by `next_element` or `next_key` before each
 * item until `Closed`, with `string` and `colon` between a key and its value. `skip` goes through
 * the same grammar without keeping values, and `finish` makes sure that nothing follows the
 * document.
 */
#include "corvel-record/reading/lexer.hpp"

#include <algorithm>
#include <charconv>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/plain_run.hpp"

namespace corvel::record {
namespace {

using Category = ReadError::Category;

// The 127th nested bracket is still accepted by `enter` and the 128th refused. `skip` does not
// apply this limit.
constexpr int MAX_DEPTH = 127;
constexpr std::string_view LONE_SURROGATE = "lone leading surrogate in hex escape";

// Takes an int because `current()` may give `END` in place of a byte.
bool is_digit_byte(int c) {
  return c >= '0' && c <= '9';
}

/// Whether a number that no double can hold is too close to zero, as opposed to too large.
bool is_tiny(std::string_view number) {
  std::string_view mantissa = number.substr(0, number.find_first_of("eE"));
  auto point = static_cast<int64_t>(std::min(mantissa.find('.'), mantissa.size()));
  // The power of ten of the first nonzero digit, counted from the point: 3 for "123", -3 for
  // "0.001". A minus sign moves both offsets by one and cancels out.
  auto magnitude = point - static_cast<int64_t>(mantissa.find_first_of("123456789"));

  int64_t exponent = 0;
  std::string_view tail = number.substr(mantissa.size());
  for (char c : tail) {
    // The cap leaves room for another factor of ten and for adding the magnitude, so an exponent
    // of any length cannot overflow.
    if (is_digit(c)) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), INT64_MAX / 100);
  }
  return magnitude + (tail.contains('-') ? -exponent : exponent) <= 0;
}

template <class T>
bool parse_into(Number& number, std::string_view digits) {
  T value;
  // Fails when the number does not fit `T`. That all digits were used is not checked, because
  // `scan_number` has already settled the spelling.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{}) {
    return false;
  }
  number = value;
  return true;
}

}  // namespace

bool Lexer::reject(std::string_view reason) {
  // The bad byte has not been taken yet, so the end is one further on, but not beyond the text.
  // `reject_taken` is for faults found after taking the byte, where the offset already counts it.
  fault_ = {Category::Syntax, std::string(reason), std::min(here_.offset + 1, text_.size())};
  return false;
}

bool Lexer::reject_taken(std::string_view reason) {
  fault_ = {Category::Syntax, std::string(reason), here_.offset};
  return false;
}

bool Lexer::ran_out(std::string_view what) {
  fault_ = {Category::Eof, fmt::format("EOF while parsing {}", what), text_.size()};
  return false;
}

bool Lexer::refuse(std::string reason) {
  fault_ = {Category::Data, std::move(reason), here_.offset};
  return false;
}

bool Lexer::literal(std::string_view word) {
  for (char expected : word) {
    // Going byte by byte puts the fault on the first wrong one: in "nulx" that is the fourth.
    int c = current();
    if (c == END) return ran_out("a value");
    if (c != expected) return reject("expected ident");
    take();
  }
  return true;
}

// --- Numbers

bool Lexer::digits() {
  if (current() == END) return ran_out("a value");
  if (!is_digit_byte(current())) return reject("invalid number");
  while (is_digit_byte(current())) take();
  return true;
}

bool Lexer::scan_number(bool& is_integer) {
  if (current() == '-') take();
  if (current() == '0') {
    take();
    // A zero may not lead other digits, so "01" fails at the 1.
    if (is_digit_byte(current())) return reject("invalid number");
  } else if (!digits()) {
    return false;
  }

  size_t integer_end = here_.offset;
  if (current() == '.') {
    take();
    if (!digits()) return false;
  }
  if (current() == 'e' || current() == 'E') {
    take();
    if (current() == '+' || current() == '-') take();
    if (!digits()) return false;
  }
  // The spelling decides, not the value: "1e2" and "1.0" are not integers.
  is_integer = here_.offset == integer_end;
  return true;
}

bool Lexer::number(Number& number) {
  size_t start = here_.offset;
  bool is_integer = false;
  if (!scan_number(is_integer)) return false;

  std::string_view spelling = text_.substr(start, here_.offset - start);
  bool is_negative = spelling.front() == '-';
  // Only a double keeps the sign of a zero.
  if (is_integer && spelling != "-0") {
    // An integer too large for 64 bits falls through to a double, as 18446744073709551616 does.
    if (is_negative ? parse_into<int64_t>(number, spelling)
                    : parse_into<uint64_t>(number, spelling)) {
      return true;
    }
  }
  if (parse_into<double>(number, spelling)) return true;
  // A double that is out of range may be too large or too small: "1e400" is refused, while
  // "1e-400" becomes a zero with its sign kept.
  if (!is_tiny(spelling)) return reject_taken("number out of range");

  number = is_negative ? -0.0 : 0.0;
  return true;
}

// --- Strings

bool Lexer::string(std::string_view& text) {
  // Takes the opening quote, which the caller must have found. The resulting view points into the
  // document or, after an escape, into `unescaped_`, where the next string with an escape
  // overwrites it.
  take();
  const char* bytes = text_.data();
  const size_t start = here_.offset;
  size_t run_start = start;
  bool is_all_ascii = true;

  while (true) {
    const size_t at = here_.offset + plain_run(text_.substr(here_.offset));
    if (at == text_.size()) return ran_out("a string");
    here_.offset = at + 1;

    auto c = static_cast<unsigned char>(bytes[at]);
    if (c >= 0x80) {
      is_all_ascii = false;
      // The byte stays in the current run; UTF-8 is checked once, over the whole string.
      continue;
    }
    if (c < ' ') {
      return reject_taken("control character (\\u0000-\\u001F) found while parsing a string");
    }

    // A string without escapes is never copied.
    text = std::string_view(bytes + run_start, at - run_start);
    // An escape takes at least one byte, so `run_start` differs from `start` exactly when there
    // has been one.
    bool has_escaped = run_start != start;
    if (c == '"' && !has_escaped) break;

    if (!has_escaped) unescaped_.clear();
    unescaped_ += text;
    // Set only after the append, which may move the buffer. For `a\nb`, the buffer takes "a", then
    // the line break from `escape`, then "b" at the closing quote.
    text = unescaped_;
    if (c == '"') break;

    if (!escape()) return false;
    run_start = here_.offset;
  }
  // Escapes add only whole characters, so a string whose raw bytes are all ASCII needs no check.
  return is_all_ascii || is_valid_utf8(text) || reject_taken("invalid unicode code point");
}

bool Lexer::escape() {
  constexpr std::string_view LETTERS = "\"\\/bfnrt";
  constexpr std::string_view MEANINGS = "\"\\/\b\f\n\r\t";

  int c = current();
  if (c == END) return ran_out("a string");
  take();
  if (c == 'u') return unicode_escape();

  // The two tables run in parallel: a letter's index in one is that of its meaning in the other.
  size_t index = LETTERS.find(static_cast<char>(c));
  if (index == LETTERS.npos) return reject_taken("invalid escape");
  unescaped_ += MEANINGS[index];
  return true;
}

bool Lexer::hex_unit(char32_t& unit) {
  constexpr size_t DIGITS = 4;
  if (text_.size() - here_.offset < DIGITS) return ran_out("a string");
  std::string_view digits = text_.substr(here_.offset, DIGITS);
  // All four are taken before they are looked at, so a bad digit is reported at the end of the
  // group.
  here_.offset += DIGITS;

  unit = 0;
  for (char c : digits) {
    if (!is_hex_digit(c)) return reject_taken("invalid escape");
    unit = unit << 4 | hex_value(c);
  }
  return true;
}

bool Lexer::unicode_escape() {
  auto is_high = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  auto is_low = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };

  char32_t code = 0;
  if (!hex_unit(code)) return false;
  if (is_low(code)) return reject_taken(LONE_SURROGATE);

  if (is_high(code)) {
    for (char expected : {'\\', 'u'}) {
      if (current() == END) return ran_out("a string");
      if (current() != expected) return reject("unexpected end of hex escape");
      take();
    }
    char32_t low = 0;
    if (!hex_unit(low)) return false;
    if (!is_low(low)) return reject_taken(LONE_SURROGATE);
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is 0x1F600.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(unescaped_, code);
  return true;
}

// --- Arrays and objects

bool Lexer::enter() {
  if (here_.depth == MAX_DEPTH) return reject("recursion limit exceeded");
  // Lowered again by `next_element` or `next_key` when it takes the closing bracket.
  ++here_.depth;
  take();
  return true;
}

Lexer::Next Lexer::next_element(bool is_first) {
  int c = peek();
  if (c == ']') {
    take();
    --here_.depth;
    return Next::Closed;
  }

  if (c == END) {
    ran_out("a list");
  } else if (is_first) {
    // Whatever stands here is left to the reader of the value, which also has to reject a comma in
    // "[,".
    return Next::Item;
  } else if (c != ',') {
    reject("expected `,` or `]`");
  } else {
    take();
    c = peek();
    if (c != ']' && c != END) return Next::Item;
    c == END ? ran_out("a value") : reject("trailing comma");
  }
  return Next::Failed;
}

Lexer::Next Lexer::next_key(bool is_first) {
  int c = peek();
  if (c == '}') {
    take();
    --here_.depth;
    return Next::Closed;
  }
  if (c == END || (!is_first && c != ',')) {
    c == END ? ran_out("an object") : reject("expected `,` or `}`");
    return Next::Failed;
  }

  if (!is_first) {
    take();
    c = peek();
  }
  // The quote is not taken, since `string` expects to take it.
  if (c == '"') return Next::Item;
  c == END ? ran_out("a value") : reject(c == '}' ? "trailing comma" : "key must be a string");
  return Next::Failed;
}

bool Lexer::colon() {
  int c = peek();
  if (c != ':') return c == END ? ran_out("an object") : reject("expected `:`");
  take();
  return true;
}

bool Lexer::finish() {
  return peek() == END || reject("trailing characters");
}

// --- Skipping

bool Lexer::skip_scalar(int first) {
  std::string_view text;
  bool is_integer = false;
  switch (first) {
    case END:
      return ran_out("a value");
    case '"':
      return string(text);
    case 'n':
      return literal("null");
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    default:
      // Only the spelling is checked, so a skipped "1e999" passes although `number` would refuse
      // it.
      if (first == '-' || is_digit_byte(first)) return scan_number(is_integer);
      return reject("expected value");
  }
}

bool Lexer::skip() {
  // The open brackets are kept here and not on the call stack, so no depth can do harm.
  std::string open;
  do {
    int c = peek();
    bool is_first = c == '[' || c == '{';
    if (is_first) {
      open += static_cast<char>(c);
      // Done here and not through `enter`, which would apply the depth limit.
      ++here_.depth;
      take();
    } else if (!skip_scalar(c)) {
      return false;
    }

    // Looks for the next value after a bracket or a finished value. A container that closes is
    // itself a finished value of the one around it, so it is popped and the search goes on there:
    // in "[[1],2]", the inner bracket closes and the outer list then yields the 2.
    for (; !open.empty(); open.pop_back(), is_first = false) {
      bool in_object = open.back() == '{';
      Next next = in_object ? next_key(is_first) : next_element(is_first);
      if (next == Next::Failed) return false;
      if (next == Next::Closed) continue;

      std::string_view key;
      if (in_object && !(string(key) && colon())) return false;
      // The place is now before a value, which the outer loop reads.
      break;
    }
  } while (!open.empty());
  return true;
}

}  // namespace corvel::record
