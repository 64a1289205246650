/*
 * Gives each kind of command-line error its message and wraps the kinds in an `Error`. `message`
 * visits the variant, and overload resolution picks the matching `text_of`. A new kind therefore
 * needs its own overload, or the visit does not compile.
 */
#include "corvel-cli-core/cli_error.hpp"

#include "corvel-base/text.hpp"

namespace corvel::cli {
namespace {

std::string text_of(const CliError::Usage& error) {
  return error.text;
}
std::string text_of(const CliError::NotFound& error) {
  return error.text;
}
std::string text_of(const CliError::NoSession& error) {
  // The default replaces only an absent text; an empty one is kept.
  return error.text.value_or("not logged in");
}
std::string text_of(const CliError::Aborted&) {
  return "aborted";
}

std::string text_of(const CliError::Ambiguous& error) {
  // Candidates "a" and "b" print after `what` as ": a, b".
  return fmt::format("{}: {}", error.what, join(error.candidates, ", "));
}

std::string text_of(const CliError::Server& error) {
  return fmt::format("{}: {}", error.status, error.message);
}

}  // namespace

std::string CliError::message() const {
  return std::visit([](const auto& error) { return text_of(error); }, kind);
}

Error cli_error(CliError error) {
  return Error::of(std::move(error));
}

Error no_session(std::optional<std::string> text) {
  return cli_error({CliError::NoSession{std::move(text)}});
}

Error aborted() {
  return cli_error({CliError::Aborted{}});
}

}  // namespace corvel::cli
