// The failures that a command raises itself. The class decides the error code, the hint and the
// exit status that the renderer gives it, whatever context is added above it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvel-base/error.hpp"

namespace corvel::cli {

struct CliError {
  struct Usage {
    std::string text;
  };
  struct NotFound {
    std::string text;
  };
  struct Ambiguous {
    std::string what;
    std::vector<std::string> candidates;
  };
  struct NoSession {
    std::optional<std::string> text;
  };
  struct Aborted {};

  /// An error answer of a remote service that its own client has decoded.
  struct Server {
    uint16_t status = 0;
    std::string code;
    std::string message;
    std::optional<std::string> request_id;
    std::string request;  ///< What stands for the request in messages.
  };

  std::variant<Usage, NotFound, Ambiguous, NoSession, Aborted, Server> kind;

  std::string message() const;
};

/// Marks a message laid out on several lines on purpose, such as a list of what went wrong: the
/// renderer keeps its line feeds and scrubs each line on its own.
struct SeveralLines {};

/// `return several_lines("update incomplete:\n  {}", join(failures, "\n  "));`
template <class... Args>
Error several_lines(fmt::format_string<Args...> format, Args&&... args) {
  return Error::of(SeveralLines{}, fmt::vformat(format, fmt::make_format_args(args...)));
}

/// `return cli_error({CliError::Aborted{}});`
Error cli_error(CliError error);

/// Bad usage; exit status 2.
template <class... Args>
Error usage_error(fmt::format_string<Args...> format, Args&&... args) {
  return cli_error({CliError::Usage{fmt::vformat(format, fmt::make_format_args(args...))}});
}

/// No such object; exit status 3.
template <class... Args>
Error not_found(fmt::format_string<Args...> format, Args&&... args) {
  return cli_error({CliError::NotFound{fmt::vformat(format, fmt::make_format_args(args...))}});
}

/// Not signed in; exit status 4.
Error no_session(std::optional<std::string> text = std::nullopt);

/// The operator declined; exit status 0.
Error aborted();

}  // namespace corvel::cli
