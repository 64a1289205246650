// The output flags that every command accepts, and printing a record as JSON or YAML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-args/args.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/any_ref.hpp"
#include "corvel-record/described.hpp"

namespace corvel::cli {

enum class OutputFormat { Table, Json, Yaml };
CORVEL_DESCRIBED_ENUM(OutputFormat);

struct OutputArgs {
  bool json = false;
  std::optional<OutputFormat> format_flag;
  std::optional<std::string> output;
  bool long_ = false;
  std::optional<std::string> sort;
  bool no_headers = false;
  std::optional<uint64_t> limit;

  void declare(args::Args& a);

  /// The format to print in, or a usage error when the flags contradict each other. A command that
  /// changes something asks this before it sends the change.
  Result<OutputFormat> format() const;
  Result<bool> is_table() const;

  /// Also refuses the flags that mean nothing for a single record.
  Result<> check_show() const;
};

/// Prints the value and gives true if JSON or YAML was asked for; otherwise prints nothing.
///
///   if (TRY(emit(output, report))) return {};
Result<bool> emit(const OutputArgs& output, record::AnyRef value);

/// For a record that has no table form: prints it as JSON unless YAML was asked for.
Result<> emit_document(const OutputArgs& output, record::AnyRef value);

/// Prints the value in a format that is not the table.
Result<> emit_value(OutputFormat format, record::AnyRef value);

}  // namespace corvel::cli
