// The error of host facts gathering: a tool that could not start, one that failed, or output
// that could not be read.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "corvel-base/error.hpp"

namespace corvel_facts {

struct GatherError {
  /// The program could not be started; the operating system's error is the link below.
  struct Command {
    std::string command;
  };
  /// It ran and did not exit with status 0.
  struct CommandFailed {
    std::string command;
    std::string status;
    std::string stderr_text;
  };
  /// What it printed could not be read. `source_name` is "sysinfo", "quarn" or "diskinfo".
  struct Parse {
    std::string_view source_name;
    std::string detail;
  };

  std::variant<Command, CommandFailed, Parse> kind;

  /// "running COMMAND" (the start error follows in the chain), "COMMAND exited with STATUS:
  /// STDERR" or "parsing NAME output: DETAIL".
  std::string message() const;

  /// The variant and its fields: `Parse { source_name: "diskinfo", detail: "..." }`.
  std::string debug() const;

  template <class Kind>
  const Kind* get_if() const {
    return std::get_if<Kind>(&kind);
  }
};

/// A `Command` failure over the start error.
corvel::Error command_error(std::string command, const corvel::Error& start_error);
corvel::Error command_failed(std::string command, std::string status, std::string stderr_text);
corvel::Error parse_error(std::string_view source_name, std::string detail);

}  // namespace corvel_facts
