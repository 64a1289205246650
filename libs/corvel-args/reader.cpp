/*
 * Reads the words from left to right while walking down the tree, and stores each value in its
 * struct at once. Every step returns a `Stop`: empty to go on, or the `Exit` that ends the
 * reading. When the words run out, `finish` checks each level and stores the defaults. `given_`
 * records what was typed, `nodes_` is the path so far, and `filled_` is the path of an earlier
 * invocation that is being updated.
 */
#include "corvel-args/reader.hpp"

#include <algorithm>

#include "corvel-args/help.hpp"
#include "corvel-args/usage_error.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::args {
namespace {

// A lone hyphen is a value: by custom it names standard input.
bool looks_like_option(std::string_view word) {
  return word.size() > 1 && word[0] == '-';
}

const Definition* find_long(const Node& node, std::string_view name) {
  for (const Definition* option : node.options()) {
    if (option->long_name == name || std::ranges::count(option->aliases, name) != 0) return option;
  }
  return nullptr;
}

const Definition* find_short(const Node& node, char letter) {
  auto found = std::ranges::find(node.options(), letter, &Definition::short_name);
  return found == node.options().end() ? nullptr : *found;
}

std::string possible_values(const Definition& argument) {
  if (argument.choices.empty()) return "";
  // Begins with a line break because callers append it to a message.
  return fmt::format("\n  [possible values: {}]", join(argument.choice_names(), ", "));
}

Exit help(const Node& node, HelpLength length, int status = 0) {
  return {.status = status, .text = render_help(node, length, terminal_width())};
}

}  // namespace

Reader::Reader(std::shared_ptr<Node> root, std::span<const std::string_view> words, Nodes filled)
    : words_(words), filled_(std::move(filled)), nodes_{std::move(root)} {}

std::expected<Nodes, Exit> Reader::read() && {
  // `next_` is already past the word when it is read, so an option finds its value at
  // `words_[next_]`.
  Stop stop;
  while (!stop && next_ < words_.size()) stop = read_word(words_[next_++]);
  if (!stop) stop = finish();

  if (stop) return std::unexpected(std::move(*stop));
  return std::move(nodes_);
}

bool Reader::is_filled(size_t depth) const {
  // Compares the nodes themselves, not their commands: a fresh node for the same command does not
  // count. In a first parse `filled_` is empty, and so nothing counts.
  return depth < filled_.size() && filled_[depth] == nodes_[depth];
}

Reader::Stop Reader::read_word(std::string_view word) {
  // This comes first so that after `--` everything is a value, a second `--` included.
  if (after_dashes_) return read_positional(word);
  if (word == "--") {
    after_dashes_ = true;
    return std::nullopt;
  }
  if (word.starts_with("--")) return read_long(word);
  if (looks_like_option(word)) return read_shorts(word);

  // Subcommands win over positionals, so a value that equals a subcommand's name or alias has to
  // come after `--`.
  if (const Command* subcommand = node().command().find_subcommand(word)) {
    enter(*subcommand);
    return std::nullopt;
  }
  // Tried after the lookup, so a declared subcommand called `help` takes precedence.
  if (word == "help" && node().command().has_subcommands()) return help_command();
  return read_positional(word);
}

Reader::Stop Reader::read_long(std::string_view word) {
  std::optional<std::string_view> attached;
  // "--name=a" becomes the word "--name" with "a" attached, and later messages name the option
  // alone.
  if (auto halves = split_once(word, "=")) std::tie(word, attached) = *halves;

  std::string_view name = word.substr(2);
  // "--=x" leaves an empty name, which would otherwise match any option declared without a long
  // one.
  if (name.empty()) return unknown_option(word);
  if (const Definition* option = find_long(node(), name)) return read_option(*option, attached);
  // Declared options were searched first, so a command may define its own `--help` or `--version`.
  if (name == "help") return help(node(), HelpLength::Long);
  if (name == "version" && !node().command().version().empty()) return version();
  return unknown_option(word);
}

// Flags may be run together. The first option that takes a value takes the rest of the word.
Reader::Stop Reader::read_shorts(std::string_view word) {
  // If `v` is a flag and `n` takes a value, "-vn5" stores `v` and then gives "5" to `n`. "-n=5"
  // gives the same value, without the equals sign. A bare "-n" at the end falls through and takes
  // the next word.
  for (std::string_view rest = word.substr(1); !rest.empty();) {
    const Definition* option = find_short(node(), rest[0]);
    if (!option) {
      if (rest[0] == 'h') return help(node(), HelpLength::Short);
      if (rest[0] == 'V' && !node().command().version().empty()) return version();
      return unknown_option(fmt::format("-{}", first_chars(rest, 1)));
    }

    rest.remove_prefix(1);
    if (rest.starts_with('=')) return read_option(*option, rest.substr(1));
    if (option->takes_value() && !rest.empty()) return read_option(*option, rest);
    if (Stop stop = read_option(*option, std::nullopt)) return stop;
  }
  return std::nullopt;
}

Reader::Stop Reader::read_option(const Definition& option,
                                 std::optional<std::string_view> attached) {
  // A global option may come again after a later command's word, and then the later one holds.
  auto is_twin = [&](const Given& g) { return g.argument == &option && g.level == &node(); };
  if (!option.repeats() && std::ranges::any_of(given_, is_twin)) {
    return usage_error(
        node(), fmt::format("the argument '{}' cannot be used multiple times", option.display()));
  }

  if (!option.takes_value()) {
    // A flag is stored through the same path as a value, as the text "true".
    if (!attached) return take_one(option, "true");
    return usage_error(node(),
                       fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                   *attached, option.display()));
  }
  if (attached) return take(option, *attached);

  bool at_end = next_ == words_.size();
  // A word that begins with a hyphen is left alone unless the option allows such values, so a
  // forgotten value does not swallow the next option. A lone "-" is accepted.
  if (!at_end && (option.hyphen_values || !looks_like_option(words_[next_]))) {
    return take(option, words_[next_++]);
  }
  std::string tip;
  // For "--limit -5" this suggests '--limit=-5'. A word with two hyphens is more likely another
  // option, so it gets no tip.
  if (!at_end && !words_[next_].starts_with("--") && !option.long_name.empty()) {
    tip =
        fmt::format("to pass '{0}' as the value, use '--{1}={0}'", words_[next_], option.long_name);
  }
  return usage_error(node(),
                     fmt::format("a value is required for '{}' but none was supplied{}",
                                 option.display(), possible_values(option)),
                     tip);
}

Reader::Stop Reader::read_positional(std::string_view word) {
  std::vector<const Definition*> positionals = node().positionals();
  // Words after `--` go to the positionals reserved for them, if the command has any. Otherwise
  // `--` only ends the options, and the ordinary positionals go on filling.
  bool trailing = after_dashes_ && std::ranges::any_of(positionals, &Definition::after_dashes);
  for (const Definition* positional : positionals) {
    // Positionals fill in the order declared. One that repeats never runs out of room, so no later
    // one of the same kind gets a word.
    bool has_room = positional->repeats() || !was_given(given_, *positional);
    if (has_room && positional->after_dashes == trailing) return take(*positional, word);
  }

  if (node().command().has_subcommands() && !after_dashes_) return unknown_subcommand(word);
  return usage_error(node(), fmt::format("unexpected argument '{}' found", word));
}

Reader::Stop Reader::take(const Definition& argument, std::string_view text) {
  // Paths are exempt because a POSIX file name may hold bytes that are not UTF-8.
  if (!argument.binding.is_path && !is_valid_utf8(text)) {
    return usage_error(node(), "invalid UTF-8 was detected in one or more arguments");
  }
  // If a later value of the text is refused, the earlier ones are already stored.
  for (std::string_view value : argument.split_values(text)) {
    if (Stop stop = take_one(argument, value)) return stop;
  }
  return std::nullopt;
}

Reader::Stop Reader::take_one(const Definition& argument, std::string_view value) {
  Result<> stored = argument.store(value, !was_given(given_, argument));
  if (stored) {
    given_.push_back({.argument = &argument, .value = value, .level = &node()});
    return std::nullopt;
  }

  std::string message = fmt::format("invalid value '{}' for '{}'", value, argument.display());
  // Where there are choices, listing them replaces the reason that `store` gave.
  message += argument.choices.empty() ? ": " + stored.error().joined() : possible_values(argument);
  return usage_error(node(), message, near_miss("value", value, argument.choice_names()));
}

void Reader::enter(const Command& command) {
  size_t depth = nodes_.size();
  // A node is reused only under a reused parent, since it points to that parent and its options
  // may come from there. Once one level differs, all below it are made afresh.
  bool is_same =
      is_filled(depth - 1) && depth < filled_.size() && &filled_[depth]->command() == &command;
  // The child keeps a bare pointer to its parent. Growing `nodes_` does not disturb it, because
  // the vector moves the shared pointers and not the nodes.
  nodes_.push_back(is_same ? filled_[depth] : std::make_shared<Node>(command, &node()));
  // Marks where this level's words begin; `missing_subcommand` uses it to tell whether anything
  // followed.
  level_start_ = next_;
}

Reader::Stop Reader::finish() {
  // Words that stop partway down the earlier path choose its command again. After `vpc list`, an
  // update with only a global option ends at the root, and this brings back all three nodes.
  if (is_filled(nodes_.size() - 1)) nodes_ = filled_;
  // An `Invocation` calls its handler without checking for null, so a group that has none must be
  // stopped here.
  if (!node().command().handler()) return missing_subcommand();

  for (size_t depth = 0; depth < nodes_.size(); ++depth) {
    const Node& level = *nodes_[depth];
    if (Stop stop = check_conflicts(level, given_)) return stop;
    // A filled level passed these checks in an earlier reading. Storing its defaults again would
    // overwrite values that should stay.
    if (is_filled(depth)) continue;
    if (Stop stop = check_required(level, given_)) return stop;

    for (const Definition& argument : level.args().definitions()) {
      // Defaults are stored after the checks and are not added to `given_`, so they neither
      // conflict with anything nor count as typed.
      if (was_given(given_, argument)) continue;
      if (Result<> stored = argument.store_default(); !stored) {
        return usage_error(level, stored.error().joined());
      }
    }
  }
  return std::nullopt;
}

Exit Reader::help_command() {
  while (next_ < words_.size()) {
    std::string_view word = words_[next_++];
    // Skipped, so that `help vpc --help` shows the same as `help vpc`.
    if (word == "help" || word == "-h" || word == "--help") continue;

    const Command* subcommand = node().command().find_subcommand(word);
    if (!subcommand) return unknown_subcommand(word);
    enter(*subcommand);
  }
  return help(node(), HelpLength::Long);
}

Exit Reader::version() const {
  // Uses the name from the tree, even if the program was invoked under another.
  return {.text = fmt::format("{} {}\n", node().command().name(), node().command().version())};
}

Exit Reader::unknown_option(std::string_view name) const {
  // `--help` is not among the declared options, so it is added for the suggestions. Hidden options
  // are left out and so stay unmentioned.
  std::vector<std::string> known{"--help"};
  for (const Definition* option : node().options()) {
    if (!option->hidden && !option->long_name.empty()) known.push_back("--" + option->long_name);
  }

  std::string tip = near_miss("argument", name, known);
  if (tip.empty() && !node().positionals().empty()) {
    tip = "to pass a value that begins with '-', put '--' before it";
  }
  return usage_error(node(), fmt::format("unexpected argument '{}' found", name), tip);
}

Exit Reader::unknown_subcommand(std::string_view word) const {
  std::vector<std::string> known;
  // Only visible commands are suggested, though a hidden one still runs when typed in full.
  for (const Command* subcommand : node().command().visible_subcommands()) {
    known.emplace_back(subcommand->name());
    for (std::string_view alias : subcommand->aliases()) known.emplace_back(alias);
  }
  return usage_error(node(), fmt::format("unrecognized subcommand '{}'", word),
                     near_miss("subcommand", word, known));
}

Exit Reader::missing_subcommand() const {
  // A group's word with nothing after it, such as `corveladm vpc`, gets the short help, but with
  // the status of a usage error, so it goes to standard error. If options followed, a message that
  // lists the subcommands says more.
  if (level_start_ == words_.size()) return help(node(), HelpLength::Short, USAGE_STATUS);

  std::string names = join(node().command().visible_subcommands(), ", ",
                           [](const Command* subcommand) { return subcommand->name(); });
  return usage_error(
      node(),
      fmt::format("'{}' requires a subcommand but one was not provided\n  [subcommands: {}]",
                  node().path(), names));
}

}  // namespace corvel::args
