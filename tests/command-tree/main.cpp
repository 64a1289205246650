// Prints every command of corveladm as JSON, the hidden ones too, for tests/sweep/.
//
//   command-tree SAMPLE...
//
// An argument's type is told by the samples that its parser accepts.

#include <algorithm>
#include <span>

#include "corvel-args/node.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-record/value.hpp"
#include "corveladm/root.hpp"

namespace {

using corvel::args::Args;
using corvel::args::Definition;
using corvel::args::Fields;
using corvel::args::Node;
using corvel::record::Array;
using corvel::record::Object;

using Samples = std::span<const char* const>;

/// One of the shortest lists of arguments with which the command parses.
std::vector<const Definition*> needed_arguments(const Args& args) {
  // Filled in three passes: single arguments, then sets of alternatives, then whatever the chosen
  // ones need.
  std::vector<const Definition*> needed;
  auto has_one_of = [&](const std::vector<Fields>& fields) {
    return std::ranges::any_of(needed, [&](auto* argument) { return argument->is_among(fields); });
  };

  for (const Definition& argument : args.definitions()) {
    const auto& excuses = argument.required_unless;
    // Where there are excuses, they decide alone, and only arguments already in the list count. Of
    // two that excuse each other, the first defined is taken and the second left out.
    if (excuses.empty() ? argument.required : !has_one_of(excuses)) needed.push_back(&argument);
  }
  for (const auto& set : args.alternatives()) {
    if (set.required && !has_one_of(set.members)) needed.push_back(args.bound_to(set.members)[0]);
  }
  // The loop runs over a copy because appending to needed may reallocate it. An argument may end
  // up listed twice, which does not matter to describe: it asks only whether the count is zero.
  for (const Definition* argument : std::vector(needed)) {
    std::ranges::copy(args.bound_to(argument->needs), std::back_inserter(needed));
  }
  return needed;
}

Array accepted_values(const Definition& argument, Samples samples) {
  Array accepted;
  for (const auto& choice : argument.choice_names()) accepted.emplace_back(choice);
  // Named choices are the full answer, so samples are not tried on them; an argument without a
  // value gets an empty list.
  if (!argument.takes_value() || !accepted.empty()) return accepted;

  for (const char* sample : samples) {
    if (argument.store(sample, true)) accepted.emplace_back(sample);
  }
  return accepted;
}

void describe(const Node& node, Samples samples, Array& commands) {
  const auto needed = needed_arguments(node.args());
  Array arguments;
  // Taken by reference because needed holds the addresses of these definitions; the address of a
  // copy would match none of them.
  for (const Definition& argument : node.args().definitions()) {
    arguments.emplace_back(Object{{"option", argument.long_name},
                                  {"value_name", argument.value_name},
                                  {"needed", std::ranges::count(needed, &argument) != 0},
                                  {"after_dashes", argument.after_dashes},
                                  {"accepts", accepted_values(argument, samples)}});
  }
  commands.emplace_back(Object{{"path", node.path()},
                               {"runs", node.command().handler() != nullptr},
                               {"arguments", std::move(arguments)}});

  for (const auto* subcommand : node.command().subcommands()) {
    // The child keeps its parent's address, which stays valid because the recursion ends before
    // this node goes away.
    describe(Node(*subcommand, &node), samples, commands);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Array commands;
  describe(Node(corveladm::ROOT), Samples(argv + 1, argc - 1), commands);
  corvel::cli::print_raw(corvel::record::Value(std::move(commands)).to_string());
}
