// The typed cause of every failure to read a value: `error.find<record::ReadError>()`.
#pragma once

#include <cstddef>
#include <string>

namespace corvel::record {

struct ReadError {
  enum class Category {
    Syntax,  ///< The text is not JSON, or not TOML.
    Eof,     ///< The text ends too early.
    Data,    ///< The JSON does not fit the type.
  };

  Category category = Category::Data;

  /// What is wrong, without the position: "missing field `id`".
  std::string reason;

  /// Lines count from 1, and columns in bytes of JSON text or characters of a TOML document. Both
  /// are 0 when a `Value` was read, or where a TOML document has no place to show.
  size_t line = 0;
  size_t column = 0;

  /// The way to the failing value, "nodes[0].storage.layout"; empty for the document itself.
  std::string path;

  /// "missing field `id` at line 1 column 2". The error of a TOML document reads as the document's
  /// line with a marker under the place, instead.
  std::string message() const;
};

}  // namespace corvel::record
