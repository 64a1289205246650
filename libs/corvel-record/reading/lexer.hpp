// The tokens of a JSON text, taken front to back with one byte of look-ahead. A call that fails
// returns false and leaves the reason and its place in `fault()`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "corvel-record/read_error.hpp"

namespace corvel::record {

/// A number with a fraction or an exponent, or beyond 64 bits, is a double. The signed alternative
/// holds negative numbers only.
using Number = std::variant<uint64_t, int64_t, double>;

class Lexer {
 public:
  static constexpr int END = -1;
  enum class Next { Item, Closed, Failed };

  struct Fault {
    ReadError::Category category = ReadError::Category::Data;
    std::string reason;
    /// The number of bytes up to and including the one to blame.
    size_t end = 0;
  };

  /// A place to come back to.
  struct Mark {
    size_t offset = 0;
    int depth = 0;
  };

  explicit Lexer(std::string_view text) : text_(text) {}

  Fault& fault() { return fault_; }
  Mark mark() const { return here_; }
  void seek(Mark mark) { here_ = mark; }

  /// Skips white space and gives the next byte, or `END`, without taking it.
  int peek() {
    const char* bytes = text_.data();
    for (; here_.offset < text_.size(); ++here_.offset) {
      char c = bytes[here_.offset];
      if (c > ' ' || (c != ' ' && c != '\n' && c != '\t' && c != '\r')) {
        return static_cast<unsigned char>(c);
      }
    }
    return END;
  }

  void take() { ++here_.offset; }

  // Each of these starts at the byte that `peek` has just given.
  bool literal(std::string_view word);
  bool number(Number& number);
  /// The text, escapes resolved, lasts until the next string is read.
  bool string(std::string_view& text);
  /// Takes an opening bracket, within the nesting limit.
  bool enter();

  /// Moves to the next element or key; a closing bracket is taken and gives its level back.
  Next next_element(bool is_first);
  Next next_key(bool is_first);
  bool colon();

  /// Checks the syntax of one value of any depth.
  bool skip();

  /// Requires the end of the text.
  bool finish();

  /// Fails on the byte that `peek` gave.
  bool reject(std::string_view reason);
  /// Fails on the last byte taken.
  bool reject_taken(std::string_view reason);
  /// Fails at the end of the text: "EOF while parsing " and `what`.
  bool ran_out(std::string_view what);
  /// Fails on the last byte taken, which is sound JSON but not what the type allows.
  bool refuse(std::string reason);

 private:
  int current() const {
    return here_.offset < text_.size() ? static_cast<unsigned char>(text_[here_.offset]) : END;
  }

  bool digits();
  bool scan_number(bool& is_integer);
  bool escape();
  bool unicode_escape();
  bool hex_unit(char32_t& unit);
  bool skip_scalar(int first);

  std::string_view text_;
  Mark here_;
  std::string unescaped_;
  Fault fault_;
};

}  // namespace corvel::record
