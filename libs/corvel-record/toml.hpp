// Reading and writing TOML documents. The root table is read by the rules of JSON, with the
// positions of every key and value kept: an unknown key is shown at the key, a bad value at the
// value, a missing key at the table that lacks it:
//
//   TOML parse error at line 3, column 1
//     |
//   3 | nodes = 4
//     | ^^^^^
//   unknown field `nodes`, expected one of `version`, `cluster`, `node`
//
// Lines and columns count from 1, columns in characters; `find<record::ReadError>()` has them
// apart. A TOML document has no null, and a key written twice is a syntax error. A UUID also reads
// from an array of its 16 bytes (more are ignored); a date or time is a table with the one key
// `$datetime`, which is an unknown field where a record stands and no string; an infinity or NaN,
// which JSON lacks, is the string of its name, which no number takes; an array form of a record
// ignores elements past its last member.
#pragma once

#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-record/any_ref.hpp"
#include "corvel-record/read_error.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {

/// After a failure, `out` holds nothing of use.
Result<> read_toml(std::string_view text, AnyOut out);

/// `from_toml(text)` without a type gives the generic value.
template <class T = Value>
Result<T> from_toml(std::string_view text) {
  T out{};
  TRY(read_toml(text, out));
  return Result<T>(std::in_place, std::move(out));
}

enum class TomlArrays {
  /// `resolvers = ["10.0.0.2", "10.0.0.3"]`, on the key's line.
  Compact,
  /// Two or more elements one to a line, indented by four spaces, each followed by a comma.
  MultiLine,
};

/// Writes a record, or any value whose wire form is an object, as one TOML document: a table's
/// plain keys first, in wire order, then its tables and arrays of tables, each after a blank line
/// under its dotted header. Keys are bare where TOML allows it. Strings are basic strings that
/// escape only `"`, `\`, and control characters, C1 ones too (`\b \t \n \f \r`, else `\u00XX`);
/// other text, non-ASCII included, stands as it is. Absent values write no line, for TOML has no
/// null. Every line ends in a line feed. The same value always gives the same bytes: callers hash
/// the text.
///
/// Fails on a value that TOML cannot hold: a root that is no object, or a null inside an array.
Result<std::string> to_toml(AnyRef value, TomlArrays arrays = TomlArrays::Compact);

}  // namespace corvel::record
