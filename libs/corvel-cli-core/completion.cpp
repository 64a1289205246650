/*
 * Makes a shell's completion script by filling the placeholders of a fixed template.
 * `completion_script` picks the shell's `Dialect`, which pairs the template with the function that
 * renders one table entry in that shell's syntax, and `print_completion` writes the result out.
 * Names and help texts end up inside source code that a shell runs, so every entry function passes
 * them through its own shell's quoting.
 */
#include "corvel-cli-core/completion.hpp"

#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/completion_scripts.hpp"
#include "corvel-cli-core/completion_table.hpp"
#include "corvel-record/table.hpp"

namespace corvel::cli {

CORVEL_ENUM(Shell, MEMBER(Bash, "bash"), MEMBER(Elvish, "elvish"), MEMBER(Fish, "fish"),
            MEMBER(PowerShell, "powershell"), MEMBER(Zsh, "zsh"));

namespace {

using args::Choice;

// Nothing can be escaped inside POSIX single quotes, so a quote closes the string, adds an escaped
// quote and opens it again: `it's` becomes `'it'\''s'`.
std::string posix_quote(std::string_view text) {
  return fmt::format("'{}'", replace_all(text, "'", R"('\'')"));
}

// Backslashes are doubled first. In the other order the backslash put before a quote would be
// doubled too, and the quote would end the string.
std::string fish_quote(std::string_view text) {
  return fmt::format("'{}'", replace_all(replace_all(text, R"(\)", R"(\\)"), "'", R"(\')"));
}

std::string elvish_quote(std::string_view text) {
  return fmt::format("'{}'", replace_all(text, "'", "''"));
}

/// PowerShell takes typographic single quotes for quotes too.
std::string powershell_quote(std::string text) {
  for (std::string_view mark : {"'", "\u2018", "\u2019", "\u201A", "\u201B"}) {
    text = replace_all(text, mark, repeat(mark, 2));
  }
  return fmt::format("'{}'", text);
}

// Without help the separator is left out as well, so the word stands bare.
std::string described(std::string name, char separator, const std::string& help) {
  return help.empty() ? name : name + separator + help;
}

std::string bash_entry(const CompletionEntry& entry) {
  auto word = [](const Choice& choice) { return posix_quote(choice.name); };
  return fmt::format("    {}) found=({}) ;;", posix_quote(entry.key), join(entry.words, " ", word));
}

// `_describe` parts a word from its description at the first unescaped colon. Colons in the name
// are therefore escaped, while those in the help can stay: `a:b` becomes `a\:b:help`.
std::string zsh_entry(const CompletionEntry& entry) {
  auto word = [](const Choice& choice) {
    return posix_quote(described(replace_all(choice.name, ":", R"(\:)"), ':', choice.help));
  };
  return fmt::format("    {}) found=({}) ;;", posix_quote(entry.key), join(entry.words, " ", word));
}

std::string fish_entry(const CompletionEntry& entry) {
  auto word = [](const Choice& choice) {
    return fish_quote(described(choice.name, '\t', choice.help));
  };
  // printf repeats its format for each argument, so every word gets a line of its own, and fish's
  // command substitution makes a list element of each line.
  return fmt::format("    case {}\n        printf '%s\\n' {}", fish_quote(entry.key),
                     join(entry.words, " ", word));
}

std::string elvish_entry(const CompletionEntry& entry) {
  auto word = [](const Choice& choice) {
    return fmt::format("[{} {}]", elvish_quote(choice.name), elvish_quote(choice.help));
  };
  return fmt::format("        &{}=[{}]", elvish_quote(entry.key), join(entry.words, " ", word));
}

std::string powershell_entry(const CompletionEntry& entry) {
  auto word = [](const Choice& choice) {
    return powershell_quote(described(choice.name, '\t', choice.help));
  };
  return fmt::format("            {} {{ return {} }}", powershell_quote(entry.key),
                     join(entry.words, ", ", word));
}

struct Dialect {
  std::string_view script;
  std::string (*entry)(const CompletionEntry&);
};

/// In the order of `Shell`.
constexpr Dialect DIALECTS[] = {
    {scripts::BASH, bash_entry}, {scripts::ELVISH, elvish_entry},
    {scripts::FISH, fish_entry}, {scripts::POWERSHELL, powershell_entry},
    {scripts::ZSH, zsh_entry},
};

}  // namespace

std::string completion_script(Shell shell, const args::Command& root) {
  const Dialect& dialect = DIALECTS[static_cast<size_t>(shell)];
  std::string script = replace_all(dialect.script, "@NAME@", root.name());
  script = replace_all(script, "@ID@", replace_all(root.name(), "-", "_"));
  // The table goes in last, so a help text that happens to contain `@NAME@` or `@ID@` is left as
  // it is.
  return replace_all(script, "@TABLE@", join(completion_table(root), "\n", dialect.entry));
}

Result<> print_completion(Shell shell, const args::Command& root) {
  return write_all(STDOUT_FILENO, completion_script(shell, root))
      .context("write the completion script");
}

}  // namespace corvel::cli
