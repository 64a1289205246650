/*
 * Flattens the command tree into a single list of keyed word lists. `completion_table` first
 * records the root's global options under `global`, then `add_command` descends through the
 * visible subcommands, adding each one's options and words. Every entry passes through `add`,
 * which shortens the help and drops empty lists, so a key that is absent means that there is
 * nothing to offer.
 */
#include "corvel-cli-core/completion_table.hpp"

#include <algorithm>

#include "corvel-args/node.hpp"
#include "corvel-base/text.hpp"

namespace corvel::cli {
namespace {

using args::Choice;
using args::Command;
using args::Definition;
using args::Node;

std::vector<std::string> spellings(const Definition& option) {
  std::vector<std::string> found;
  if (option.short_name != 0) found.push_back({'-', option.short_name});
  if (!option.long_name.empty()) found.push_back("--" + option.long_name);
  for (const std::string& alias : option.aliases) found.push_back("--" + alias);
  return found;
}

// Choices come before the path test, so an option that has both completes its listed values.
std::string what_it_takes(const Definition& option) {
  if (!option.takes_value()) return "flag";
  if (!option.choices.empty()) return "words";
  return option.binding.is_path ? "files" : "text";
}

using Table = std::vector<CompletionEntry>;
using Options = std::vector<const Definition*>;

void add(Table& table, std::string key, std::vector<Choice> words) {
  for (Choice& word : words) {
    // Without a ". " the search gives npos and the whole text is kept. Joining the pieces with
    // single spaces also removes tabs and line feeds, which would break the entries of shells that
    // part words by them.
    std::string_view first_sentence = std::string_view(word.help).substr(0, word.help.find(". "));
    word.help = join(split_whitespace(first_sentence), " ");
  }
  if (!words.empty()) table.push_back({std::move(key), std::move(words)});
}

void add_options(Table& table, std::string_view path, const Options& options,
                 std::vector<Choice> built_in) {
  std::vector<Choice> flags;
  for (const Definition* option : options) {
    for (const std::string& flag : spellings(*option)) {
      // A hidden option is not offered, but its `takes:` entry is still recorded. Without it a
      // script would read the option's value as a subcommand or positional.
      if (!option->hidden) flags.push_back({flag, option->help});
      add(table, fmt::format("takes:{} {}", path, flag), {{what_it_takes(*option)}});
      add(table, fmt::format("words:{} {}", path, flag), option->choices);
    }
  }
  flags.insert(flags.end(), built_in.begin(), built_in.end());
  add(table, fmt::format("flags:{}", path), std::move(flags));
}

void add_words(Table& table, const Node& node) {
  std::vector<Choice> words;
  for (const Command* command : node.command().visible_subcommands()) {
    std::string name(command->name()), about(command->about());
    words.push_back({name, about});
    // Aliases are offered beside the name, but deeper keys exist only under the name, so a script
    // needs the `alias:` entry to go on.
    for (std::string_view alias : command->aliases()) {
      words.push_back({std::string(alias), about});
      add(table, fmt::format("alias:{} {}", node.path(), alias), {{name}});
    }
  }
  if (node.command().has_subcommands()) words.push_back({"help", "Print the help of a command"});

  bool takes_files = false;
  for (const Definition* positional : node.positionals()) {
    words.insert(words.end(), positional->choices.begin(), positional->choices.end());
    takes_files |= positional->binding.is_path;
  }
  add(table, "words:" + node.path(), std::move(words));
  // The word itself carries nothing; it is there because `add` would drop an empty list.
  if (takes_files) add(table, "files:" + node.path(), {{"files"}});
}

void add_command(Table& table, const Node& node, const Options& globals) {
  Options own = node.options();
  // Compares addresses, not names: an option is left out only if it is the very definition already
  // recorded under `global`.
  std::erase_if(own, [&](const Definition* each) { return std::ranges::count(globals, each); });

  // These two keep the `flags:` entry from ever being empty. The scripts rely on that key to tell
  // a subcommand from a positional.
  std::vector<Choice> built_in{{"-h", "Print help"}, {"--help", "Print help"}};
  if (!node.command().version().empty()) {
    built_in.insert(built_in.end(), {{"-V", "Print version"}, {"--version", "Print version"}});
  }
  add_options(table, node.path(), own, std::move(built_in));
  add_words(table, node);

  for (const Command* command : node.command().visible_subcommands()) {
    add_command(table, Node(*command, &node), globals);
  }
}

}  // namespace

std::vector<CompletionEntry> completion_table(const Command& root) {
  Node node(root);
  Options globals = node.options();
  std::erase_if(globals, [](const Definition* option) { return !option->global; });

  Table table;
  add_options(table, "global", globals, {});
  add_command(table, node, globals);
  return table;
}

}  // namespace corvel::cli
