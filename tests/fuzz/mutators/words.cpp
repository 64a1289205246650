// Changes a command line with the words of the tree, so that new commands need no new seeds.

#include <deque>

#include "corvel-args/node.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/root.hpp"
#include "fuzz/mutators/mutator.hpp"

namespace corvel::fuzz {
namespace {

using Words = std::vector<std::string>;

// Given to arguments that list no choices, and put in place of any word, command names included.
constexpr std::string_view VALUES[] = {
    "",
    "-",
    "--",
    "-h",
    "--help",
    "-1",
    "0",
    "1",
    "web",
    "true",
    "a=b",
    "a,b",
    "20G",
    "90m",
    "18446744073709551615",
    "::1",
    "2026-01-31",
    "10.0.0.1",
    "10.0.0.0/24",
    "2026-01-31T08:00:00Z",
    "\x1b[2J",
    "3f2a9c1e-0000-4000-8000-000000000001",
};

// Goes down from the root, one random child at a time, to a command without subcommands. The
// root's own name is left out.
Words random_command(Dice& dice) {
  Words words;
  for (const auto* command = &corveladm::ROOT; command->has_subcommands();) {
    const auto children = command->subcommands();
    command = dice.pick(children);
    words.emplace_back(command->name());
  }
  return words;
}

/// Adds one of the arguments of the command that the words name.
void add_argument(Words& words, Dice& dice) {
  // Each node points to its parent. A deque leaves its elements in place as it grows, where a
  // vector would move them and break those pointers.
  std::deque<args::Node> path;
  path.emplace_back(corveladm::ROOT);
  for (const auto& word : words) {
    const auto& parent = path.back();
    // A word that names no subcommand here is passed over, so options and values between the names
    // do not end the walk.
    if (const auto* child = parent.command().find_subcommand(word)) {
      path.emplace_back(*child, &parent);
    }
  }

  auto definitions = path.back().positionals();
  std::ranges::copy(path.back().options(), std::back_inserter(definitions));
  const auto& argument = *dice.pick(definitions);
  // An option becomes two words, its name and then its value. An argument without a long name adds
  // its value alone.
  if (!argument.long_name.empty()) words.push_back("--" + argument.long_name);
  if (!argument.takes_value()) return;

  const auto choices = argument.choice_names();
  // A listed choice gets past the parser's check of the value, so these are preferred.
  words.emplace_back(choices.empty() ? dice.pick(VALUES) : dice.pick(choices));
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned seed) {
  const auto given = split({reinterpret_cast<const char*>(data), size}, "\n");
  Words words(given.begin(), given.end());

  Dice dice(seed);
  // Of eight throws, one changes bytes, one starts a new command, one replaces a word, two alter
  // the last word and three add an argument.
  switch (dice.below(8)) {
    case 0:
      return LLVMFuzzerMutate(data, size, max_size);
    case 1:
      words = random_command(dice);
      break;
    case 2:
      dice.pick(words) = dice.pick(VALUES);
      break;
    case 3:
    case 4:
      // The last word is often a value that add_argument() put there. A line feed in the changed
      // text makes two words of it in the next round.
      words.back() = mutated(words.back());
      break;
    default:
      add_argument(words, dice);
  }
  return hand_over(join(words, "\n"), data, max_size);
}

}  // namespace corvel::fuzz
