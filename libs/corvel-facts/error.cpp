/*
 * Builds the errors of fact gathering and puts them into words. The three factory functions wrap a
 * GatherError in the general error type, and message() and debug() later pick the text by the
 * variant that it holds.
 */
#include "corvel-facts/error.hpp"

#include "corvel-base/unicode.hpp"

namespace corvel_facts {

std::string GatherError::message() const {
  // std::visit needs an overload for each alternative of kind, so a new one does not compile until
  // it is worded here and in debug().
  struct Text {
    std::string operator()(const Command& c) const { return fmt::format("running {}", c.command); }
    std::string operator()(const CommandFailed& c) const {
      return fmt::format("{} exited with {}: {}", c.command, c.status, c.stderr_text);
    }
    std::string operator()(const Parse& p) const {
      return fmt::format("parsing {} output: {}", p.source_name, p.detail);
    }
  };
  return std::visit(Text{}, kind);
}

std::string GatherError::debug() const {
  using corvel::quote;
  struct Debug {
    std::string operator()(const Command& c) const {
      return fmt::format("Command {{ command: {} }}", quote(c.command));
    }
    std::string operator()(const CommandFailed& c) const {
      return fmt::format("CommandFailed {{ command: {}, status: {}, stderr: {} }}",
                         quote(c.command), quote(c.status), quote(c.stderr_text));
    }
    std::string operator()(const Parse& p) const {
      return fmt::format("Parse {{ source_name: {}, detail: {} }}", quote(p.source_name),
                         quote(p.detail));
    }
  };
  return std::visit(Debug{}, kind);
}

corvel::Error command_error(std::string command, const corvel::Error& start_error) {
  // The new error goes on top and the start error stays below it in the chain, since message()
  // names only the command.
  return start_error.wrapped_in(GatherError{GatherError::Command{std::move(command)}});
}

corvel::Error command_failed(std::string command, std::string status, std::string stderr_text) {
  return corvel::Error::of(GatherError{
      GatherError::CommandFailed{std::move(command), std::move(status), std::move(stderr_text)}});
}

// source_name is kept as a view and not copied, so pass a string literal or other text that
// outlives the error.
corvel::Error parse_error(std::string_view source_name, std::string detail) {
  return corvel::Error::of(GatherError{GatherError::Parse{source_name, std::move(detail)}});
}

}  // namespace corvel_facts
