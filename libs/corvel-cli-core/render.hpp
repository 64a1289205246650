// Where every failed command ends: the error as text for the operator, and the exit status.
//
// The outermost recognised cause in the chain decides: a `CliError`, a failed API call, or a
// failure of the HTTP client.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvel-base/error.hpp"

namespace corvel::cli {

/// Scripts rely on these.
enum ExitCode : int {
  EXIT_DECLINED = 0,
  EXIT_FAILED = 1,
  EXIT_USAGE = 2,
  EXIT_NOT_FOUND = 3,
  EXIT_NOT_ALLOWED = 4,
  EXIT_TOO_NEW = 5,
};

struct Classified {
  std::string code;
  std::string message;
  std::optional<std::string> request_id;
  std::optional<std::string> hint;  ///< What to try next.
  ExitCode exit = EXIT_FAILED;
};

/// `program` is the name by which hints call the tool.
Classified classify(std::string_view program, const Error& error);

struct Rendered {
  std::string text;
  ExitCode exit;
};

/// The header line, a "while" line for each context phrase, the request id and the hint; when
/// `verbose`, the whole chain too.
Rendered render(std::string_view program, std::span<const std::string> command_path,
                const Error& error, bool verbose);

/// Writes "<program>: error (Memory): out of memory" to standard error without allocating, for
/// a command that ran out of memory, which then exits with `EXIT_FAILED`.
void report_out_of_memory(std::string_view program);

/// The message of the innermost link.
std::string root_cause(const Error& error);

/// Whether the outermost link is one of the three recognised causes.
bool recognised(const Error& error);

}  // namespace corvel::cli
