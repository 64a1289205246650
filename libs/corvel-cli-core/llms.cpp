/*
 * Turns the command tree into Markdown at two depths. The short form recurses through
 * `index_lines`, which gives a group one line holding its direct verbs; the long form recurses
 * through `walk`, which gives a command a section of its own. Both append to one string passed
 * down by reference, and both take children in the order set by `subcommands`. Going down, a
 * command is wrapped in a `Node` that points at its parent's node on the caller's stack, and paths
 * and usage lines are read from that node.
 */
#include "corvel-cli-core/llms.hpp"

#include <algorithm>

#include "corvel-args/node.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/help.hpp"

namespace corvel::cli::llms {
namespace {

using args::Command;
using args::Definition;
using args::Node;

std::string one_line(std::string_view text) {
  return join(split_whitespace(text), " ");
}

std::string summary(const Command& command) {
  return one_line(help::summary(command));
}

std::string bare_usage(const Node& node) {
  return replace_all(node.usage(), " [OPTIONS]", "");
}

// True for a group as soon as something below it is revealed, so the whole group moves, not just
// the revealed command.
bool holds_revealed(const Command* command) {
  return command->is_revealed() || std::ranges::any_of(command->subcommands(), holds_revealed);
}

/// What a run-time switch has revealed comes last, together with the groups that lead to it.
std::vector<const Command*> subcommands(const Command& command) {
  // Two lists keep the original order within each part: a, b (revealed), c comes out as a, c, b.
  std::vector<const Command*> listed, revealed;
  for (const Command* child : command.visible_subcommands()) {
    (holds_revealed(child) ? revealed : listed).push_back(child);
  }
  listed.insert(listed.end(), revealed.begin(), revealed.end());
  return listed;
}

// Goes by visible children: a command whose subcommands are all hidden is documented as a plain
// command.
bool is_group(const Command& command) {
  return !command.visible_subcommands().empty();
}

// Cuts the group's path off the front of each usage, which therefore has to begin with that path:
// "corveladm vpc delete <ID>" under "corveladm vpc" leaves "delete <ID>". Nested groups are
// skipped because `index_lines` gives them a line of their own.
std::string verbs(const Node& group) {
  std::vector<std::string> found;
  for (const Command* command : subcommands(group.command())) {
    if (is_group(*command)) continue;
    std::string usage = bare_usage(Node(*command, &group));
    found.push_back(fmt::format("`{}`", trim(usage.substr(group.path().size()))));
  }
  return join(found, ", ");
}

void index_lines(const Node& parent, std::string& out) {
  for (const Command* command : subcommands(parent.command())) {
    if (is_group(*command)) {
      Node group(*command, &parent);
      // The path already ends in the command's name, so only the tail of the label is kept:
      // "instance (inst)" leaves " (inst)", and a label without aliases leaves nothing.
      out += fmt::format("- `{}`{}: {}. {}\n", group.path(),
                         help::label(*command).substr(command->name().size()), summary(*command),
                         verbs(group));
      index_lines(group, out);
    } else if (!parent.parent()) {
      // Reached only for plain commands directly under the root; deeper ones already stand among
      // their group's verbs.
      out += fmt::format("- `{}`: {}\n", bare_usage(Node(*command, &parent)), summary(*command));
    }
  }
}

std::string value_names(const Definition& argument) {
  // Only a positional argument shows "..."; for an option, `notes` says "repeatable" instead.
  bool takes_several = argument.is_positional() && argument.repeats();
  return fmt::format("<{}>{}", argument.value_name, takes_several ? "..." : "");
}

std::string head(const Definition& argument) {
  if (argument.is_positional()) return value_names(argument);

  std::vector<std::string> names;
  // A short name of 0 means there is none. With both names and a value the result reads like "-o,
  // --output <COLS>".
  if (argument.short_name != 0) names.push_back({'-', argument.short_name});
  if (!argument.long_name.empty()) names.push_back("--" + argument.long_name);
  return join(names, ", ") + (argument.takes_value() ? " " + value_names(argument) : "");
}

std::vector<std::string> notes(const Definition& argument) {
  std::vector<std::string> found;
  bool is_option = !argument.is_positional();
  if (is_option && argument.required) found.emplace_back("required");
  if (!argument.choices.empty()) found.push_back("one of: " + join(argument.choice_names(), ", "));
  // An absent default and an empty one are treated alike: neither gets a note.
  if (argument.takes_value() && !argument.default_value.value_or("").empty()) {
    found.push_back("default: " + *argument.default_value);
  }
  // The search is case-sensitive, so only help text with a capital "Repeatable" suppresses the
  // note.
  if (is_option && argument.repeats() && !argument.help.contains("Repeatable")) {
    found.emplace_back("repeatable");
  }
  return found;
}

std::string flag_line(const Definition& argument) {
  std::string line = fmt::format("- `{}`", head(argument));
  if (std::string help = one_line(argument.help); !help.empty()) line += ": " + help;
  if (auto found = notes(argument); !found.empty()) line += fmt::format(" ({})", join(found, "; "));
  return line + '\n';
}

// Writes a command's section before those of its children, so a group is followed by its whole
// subtree.
void walk(const Node& parent, std::string& out) {
  for (const Command* command : subcommands(parent.command())) {
    Node node(*command, &parent);
    out += fmt::format("### {}\n\n", node.path());
    if (std::string about = command->long_about(); !about.empty()) {
      out += fmt::format("{}\n\n", trim_end(about));
    }
    if (!command->aliases().empty()) {
      out += fmt::format("Alias: {}\n\n", join(command->aliases(), ", "));
    }
    if (is_group(*command)) {
      auto name = [](const Command* child) { return child->name(); };
      out += fmt::format("Subcommands: {}\n\n", join(subcommands(*command), ", ", name));
    }
    out += fmt::format("Usage: `{}`\n\n", node.usage());

    // Collected apart from `out` so that the closing blank line appears only when at least one
    // flag was listed. Hidden and global flags are left out.
    std::string flags;
    for (const Definition& argument : node.args().definitions()) {
      if (!argument.hidden && !argument.global) flags += flag_line(argument);
    }
    if (!flags.empty()) out += flags + '\n';

    walk(node, out);
  }
}

}  // namespace

std::string render_index(std::string_view guide, const Command& root) {
  std::string out = fmt::format(
      "{}\n\n## Commands\n\nEach group's verbs, with required arguments only. "
      "`{} <COMMAND> --help` lists a command's flags; "
      "`{} llms-full.txt` lists every flag of every command.\n\n",
      trim_end(guide), root.name(), root.name());
  // The temporary root node lives until this call returns, which covers the whole recursion that
  // points back at it.
  index_lines(Node(root), out);
  return out;
}

std::string render_full(std::string_view guide, const Command& root) {
  std::string out = fmt::format("{}\n\n## Command reference\n\n", trim_end(guide));

  // Must stay alive through `walk`, whose nodes refer to it as their parent.
  Node node(root);
  std::string flags;
  for (const Definition* option : node.options()) {
    if (!option->hidden) flags += flag_line(*option);
  }
  if (!flags.empty()) {
    out += "### Global flags\n\nAccepted before or after any subcommand.\n\n" + flags + '\n';
  }

  walk(node, out);
  return out;
}

}  // namespace corvel::cli::llms
