/*
 * Builds the script from ROOT, the command tree, for the shell given as the argument, so no list
 * of commands is kept here.
 */
#include "corvel-cli-core/completion.hpp"

#include "corveladm/commands/command.hpp"
#include "corveladm/commands/program/commands.hpp"
#include "corveladm/root.hpp"

namespace corveladm::commands {
namespace {

struct Completion {
  Shell shell;

  void declare(Args& a) { a.add(shell, "<SHELL>"); }
};

// The context goes unnamed because no session or output flag is used; an error from the printer
// becomes the command's own result.
Result<> completion(Context&, const Completion& args) {
  return print_completion(args.shell, ROOT);
}

}  // namespace

constinit const Command COMPLETION =
    command<completion>("completion", "Print a shell completion script.")
        .details(
            "Install it once, then start a new shell:\n\n"
            "  corveladm completion bash > /usr/local/etc/bash_completion.d/corveladm\n"
            "  corveladm completion zsh > \"${fpath[1]}/_corveladm\"\n"
            "  corveladm completion fish > ~/.config/fish/completions/corveladm.fish");

}  // namespace corveladm::commands
