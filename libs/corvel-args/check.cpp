/*
 * Looks for mistakes in how a tree of commands is declared, and returns them as messages. Each
 * command is wrapped in a `Node`, checked for clashing names, badly ordered positionals and rules
 * that point nowhere, and then its subcommands are visited the same way. Faults are collected
 * rather than ending the walk, so one run reports them all.
 */
#include "corvel-args/check.hpp"

#include <algorithm>
#include <set>

#include "corvel-args/node.hpp"

namespace corvel::args {
namespace {

using Faults = std::vector<std::string>;

void check_names(const Node& node, Faults& faults) {
  // The help names are taken from the start, so declaring one of them is a clash. Options are
  // claimed with their dashes, so a subcommand "list" and an option "--list" can coexist.
  std::set<std::string> taken{"help", "--help", "-h"};
  auto claim = [&](std::string name) {
    if (!taken.insert(name).second) faults.push_back(fmt::format("{} is used twice", name));
  };

  for (const Command* subcommand : node.command().subcommands()) {
    claim(std::string(subcommand->name()));
    for (std::string_view alias : subcommand->aliases()) claim(std::string(alias));
  }
  for (const Definition* option : node.options()) {
    if (option->short_name != 0) claim({'-', option->short_name});
    if (!option->long_name.empty()) claim("--" + option->long_name);
    for (const std::string& alias : option->aliases) claim("--" + alias);
  }
}

void check_positionals(const Node& node, Faults& faults) {
  const Definition* previous = nullptr;
  for (const Definition* positional : node.positionals()) {
    if (!positional->takes_value()) faults.emplace_back("an argument's form has no name");
    // Skipped before `previous` is set, so these take no part in the ordering rule.
    if (positional->after_dashes) continue;

    // A repeating positional leaves unclear where the next begins, and a required one after an
    // optional leaves unclear which of them a single word fills: "[A] <B>" is reported as "<B>
    // follows [A]".
    if (previous && (previous->repeats() || (positional->required && !previous->required))) {
      faults.push_back(fmt::format("{} follows {}", positional->display(), previous->display()));
    }
    previous = positional;
  }
}

bool names_only_arguments(const Args& args, const std::vector<Fields>& rule) {
  // Each field must match at least one argument; an empty rule passes.
  return std::ranges::none_of(rule, [&](Fields field) { return args.bound_to({field}).empty(); });
}

void check_rules(const Args& args, Faults& faults) {
  for (const Definition& argument : args.definitions()) {
    // This really writes the default into the bound field, so a default that fails its choices,
    // range or parser is found here.
    if (Result<> stored = argument.store_default(); !stored) {
      faults.push_back(stored.error().joined());
    }

    std::vector<Fields> related;
    for (const auto* rule : {&argument.conflicts, &argument.needs, &argument.required_unless}) {
      related.insert(related.end(), rule->begin(), rule->end());
    }
    if (argument.required_if) related.push_back(argument.required_if->first);
    if (!names_only_arguments(args, related)) {
      faults.push_back(fmt::format("a rule of {} names no argument", argument.display()));
    }
  }
  for (const Alternatives& set : args.alternatives()) {
    if (!names_only_arguments(args, set.members)) faults.emplace_back("a choice names no argument");
  }
}

void check_node(const Node& node, Faults& all) {
  Faults faults;
  check_names(node, faults);
  check_positionals(node, faults);
  check_rules(node.args(), faults);
  for (const std::string& fault : faults) all.push_back(fmt::format("{}: {}", node.path(), fault));

  for (const Command* subcommand : node.command().subcommands()) {
    // The child keeps a pointer to `node`, which outlives it because the recursion returns first.
    check_node(Node(*subcommand, &node), all);
  }
}

}  // namespace

std::vector<std::string> check_tree(const Command& root) {
  Faults faults;
  check_node(Node(root), faults);
  return faults;
}

}  // namespace corvel::args
