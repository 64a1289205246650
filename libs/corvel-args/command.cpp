/*
 * Answers what a command is called at length and which children it has. All lookups start from
 * `subcommands`, which puts a mounted definition in place of the mount that points at it, so no
 * caller sees the mount's own empty name.
 */
#include "corvel-args/command.hpp"

#include <algorithm>

namespace corvel::args {

std::string Command::long_about() const {
  std::string_view text = long_about_.empty() ? about_ : long_about_;
  return details_.empty() ? std::string(text) : fmt::format("{}\n\n{}", text, details_);
}

std::vector<const Command*> Command::subcommands() const {
  std::vector<const Command*> found;
  found.reserve(child_count_);
  for (const Command& child : std::span(children_, child_count_)) {
    found.push_back(child.mounted_ ? child.mounted_ : &child);
  }
  return found;
}

std::vector<const Command*> Command::visible_subcommands() const {
  std::vector<const Command*> found = subcommands();
  // A `hidden_unless` function is asked again on each call.
  std::erase_if(found, [](const Command* child) { return child->is_hidden(); });
  return found;
}

const Command* Command::find_subcommand(std::string_view word) const {
  for (const Command* child : subcommands()) {
    if (child->name_ == word || std::ranges::count(child->aliases(), word) != 0) {
      return child;
    }
  }
  return nullptr;
}

bool Command::has_subcommand(std::string_view name) const {
  // An alias finds the child too, so its own name is compared once more.
  const Command* child = find_subcommand(name);
  return child && child->name_ == name;
}

}  // namespace corvel::args
