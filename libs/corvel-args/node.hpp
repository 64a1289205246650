// A command at its place in the tree, with its arguments declared: what a walk stands on.
//
// A node knows its path, the global options that it inherits, and its usage line. It owns the
// arguments struct that its definitions are bound to, and must not outlive its parent.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-args/command.hpp"

namespace corvel::args {

class Node {
 public:
  /// The root. `invoked_as` stands for its name in paths and usage lines, if given.
  explicit Node(const Command& root, std::string_view invoked_as = {});
  Node(const Command& command, const Node* parent);

  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const Command& command() const { return *command_; }
  const Node* parent() const { return parent_; }
  const Args& args() const { return args_; }

  /// The names from the root down, such as "corveladm vpc list".
  const std::string& path() const { return path_; }

  /// The command's own positionals, in order.
  std::vector<const Definition*> positionals() const;

  /// The options accepted here: the command's own, then the global ones that they do not shadow.
  const std::vector<const Definition*>& options() const { return options_; }

  /// Such as "corveladm vpc create [OPTIONS] --name <NAME>".
  std::string usage() const;

  /// Such as "<--silo <UUID>|--realm <UUID>>".
  std::string display(const Alternatives& alternatives) const;

  /// The command's own arguments struct, or null.
  const void* arguments() const { return arguments_.get(); }

  /// The nearest arguments struct of this type, from here up to the root, or null.
  const void* find_arguments(const std::type_info& type) const;

 private:
  Node(const Command& command, const Node* parent, std::string path);

  const Command* command_;
  const Node* parent_;
  std::string path_;
  std::unique_ptr<void, void (*)(void*)> arguments_{nullptr, nullptr};
  Args args_;
  std::vector<const Definition*> options_;
};

}  // namespace corvel::args
