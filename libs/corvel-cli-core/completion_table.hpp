// What a completion script knows of the command tree, in one form for every shell: a table from a
// key to a list of words. PATH is a command's path, or `global` for the root's global options.
//
//   flags:PATH          the options of the command; every command has this key
//   words:PATH          its subcommands, and the values of its positionals
//   files:PATH          present when a positional is a path
//   alias:PATH WORD     the name of the subcommand that WORD stands for
//   takes:PATH FLAG     what the option takes: `flag` (nothing), `text`, `files` or `words`
//   words:PATH FLAG     the values of the option
#pragma once

#include <string>
#include <vector>

#include "corvel-args/command.hpp"

namespace corvel::cli {

struct CompletionEntry {
  std::string key;
  std::vector<args::Choice> words;  ///< Never empty. Each help is one short line.
};

std::vector<CompletionEntry> completion_table(const args::Command& root);

}  // namespace corvel::cli
