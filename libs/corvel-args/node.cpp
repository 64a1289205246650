/*
 * Declares a command's arguments on a fresh struct and works out which options it accepts and how
 * its usage line reads. The constructor does all the declaring, and the other methods only read
 * the outcome. `options_` points at definitions held by this node and by its ancestors, which is
 * why a parent has to outlive its children.
 */
#include "corvel-args/node.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"

namespace corvel::args {
namespace {

// A long name decides alone where the command's option has one: sharing only the letter with a
// global option does not shadow it. Both are then kept, and the command's own comes first.
bool shadows(const Definition& own, const Definition& global) {
  return own.long_name.empty() ? own.short_name == global.short_name
                               : own.long_name == global.long_name;
}

std::string positional_usage(const Definition& positional) {
  if (!positional.after_dashes) {
    return positional.display();
  }
  // Gives `-- <ARG>...` for a required one that repeats, and `[-- <ARG>...]` for an optional one.
  std::string words =
      fmt::format("-- <{}>{}", positional.value_name, positional.repeats() ? "..." : "");
  return positional.required ? words : fmt::format("[{}]", words);
}

}  // namespace

Node::Node(const Command& root, std::string_view invoked_as)
    : Node(root, nullptr, std::string(invoked_as.empty() ? root.name() : invoked_as)) {}

Node::Node(const Command& command, const Node* parent)
    : Node(command, parent, fmt::format("{} {}", parent->path(), command.name())) {}

Node::Node(const Command& command, const Node* parent, std::string path)
    : command_(&command), parent_(parent), path_(std::move(path)), args_(parent) {
  if (const ArgumentsType* type = command.arguments_type()) {
    // The struct must exist before `declare`, which binds the definitions to its fields. The
    // deleter travels with it, since the pointer has no type.
    arguments_ = {type->create(), type->destroy};
    type->declare(arguments_.get(), args_);
  }

  for (const Definition& own : args_.definitions()) {
    if (!own.is_positional()) {
      options_.push_back(&own);
    }
  }
  if (!parent) {
    return;
  }
  // The parent's list already holds what it inherited, so looking one level up brings down the
  // global options of every level.
  for (const Definition* inherited : parent->options()) {
    auto shadows_it = [&](const Definition* own) { return shadows(*own, *inherited); };
    if (inherited->global && std::ranges::none_of(options_, shadows_it)) {
      options_.push_back(inherited);
    }
  }
}

std::vector<const Definition*> Node::positionals() const {
  std::vector<const Definition*> found;
  for (const Definition& own : args_.definitions()) {
    if (own.is_positional()) {
      found.push_back(&own);
    }
  }
  return found;
}

std::string Node::display(const Alternatives& alternatives) const {
  std::vector<std::string> members;
  for (const Definition* member : args_.bound_to(alternatives.members)) {
    // A positional goes in by its bare value name, as in `<FILE|--url <URL>>`.
    members.push_back(member->is_positional() ? member->value_name : member->display());
  }
  return fmt::format("<{}>", join(members, "|"));
}

std::string Node::usage() const {
  std::vector<std::string> required_sets;
  std::vector<const Definition*> in_a_set;
  // Members of a required set are shown inside the set, so they are kept from appearing a second
  // time on their own.
  for (const Alternatives& set : args_.alternatives()) {
    if (set.required) {
      required_sets.push_back(display(set));
      std::ranges::copy(args_.bound_to(set.members), std::back_inserter(in_a_set));
    }
  }
  auto stands_alone = [&](const Definition* argument) {
    return !argument->hidden && std::ranges::count(in_a_set, argument) == 0;
  };
  auto is_optional = [&](const Definition* option) {
    return !option->required && stands_alone(option);
  };

  std::vector<std::string> words{path_};
  // Inherited options count too, so a command with none of its own can still show this word.
  if (std::ranges::any_of(options_, is_optional)) {
    words.emplace_back("[OPTIONS]");
  }
  for (const Definition* option : options_) {
    if (option->required) {
      words.push_back(option->display());
    }
  }
  words.insert(words.end(), required_sets.begin(), required_sets.end());
  for (const Definition* positional : positionals()) {
    if (stands_alone(positional)) {
      words.push_back(positional_usage(*positional));
    }
  }
  if (command_->has_subcommands()) {
    // A group with a handler can run alone, so its subcommand is optional.
    words.emplace_back(command_->handler() ? "[COMMAND]" : "<COMMAND>");
  }
  return join(words, " ");
}

const void* Node::find_arguments(const std::type_info& type) const {
  // The struct exists only if the command has an arguments type, so testing it first keeps a null
  // type from being read.
  if (arguments_ && *command_->arguments_type()->type == type) {
    return arguments_.get();
  }
  return parent_ ? parent_->find_arguments(type) : nullptr;
}

}  // namespace corvel::args
