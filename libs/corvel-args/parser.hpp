// Reads a command line against the command tree.
//
// The outcome is an `Invocation` to run, or an `Exit`: help, the version or a usage error, with the
// status to end with. Nothing is printed and no handler runs until the caller asks.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "corvel-args/command.hpp"

namespace corvel::args {

class Node;

inline constexpr int USAGE_STATUS = 2;

/// The command line asks for no command to run.
struct Exit {
  int status = 0;
  std::string text;

  /// Writes the text, to standard error unless the status is 0, and returns the status.
  int print() const;
};

/// The chosen command, with the arguments of every level filled in.
class Invocation {
 public:
  explicit Invocation(std::vector<std::shared_ptr<Node>> nodes) : nodes_(std::move(nodes)) {}

  Invocation(Invocation&&) = default;
  Invocation& operator=(Invocation&&) = default;

  /// The commands' own names below the root, also where an alias was typed.
  std::vector<std::string> path() const;

  /// The arguments of the level that declared them, such as the root's global options. To ask for a
  /// type that no command on the path has is a fault of the program.
  template <class Arguments>
  const Arguments& arguments() const {
    return *static_cast<const Arguments*>(arguments_of(typeid(Arguments)));
  }

  /// Calls the command's handler.
  template <class Context>
  Result<> run(Context& context) const {
    return run(&context, typeid(Context));
  }

  /// Reads further words into this invocation. Where they name the same commands, or none, the
  /// arguments given replace their fields, the others stay, and nothing is required. Another
  /// subcommand is read afresh. After a failure the command is the same, but some of its fields may
  /// have changed.
  std::expected<void, Exit> update(std::span<const std::string_view> words);

 private:
  const void* arguments_of(const std::type_info& type) const;
  Result<> run(void* context, const std::type_info& context_type) const;

  std::vector<std::shared_ptr<Node>> nodes_;  // from the root down
};

/// `words` leaves out the program's name, for which `invoked_as` stands in usage lines if given.
std::expected<Invocation, Exit> parse(const Command& root, std::span<const std::string_view> words,
                                      std::string_view invoked_as = {});

/// The same for the arguments of `main`.
std::expected<Invocation, Exit> parse(const Command& root, int argc, const char* const* argv);

}  // namespace corvel::args
