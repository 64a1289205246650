/*
 * Starts the program either as one of three host commands or as the service. The standard
 * descriptors, the SIGPIPE setting and logging are set up first, so both ways share them. Either
 * way the arguments are parsed into an invocation that runs against a Process, and a failed run
 * prints its report and exits with 1.
 */
#include <array>
#include <csignal>
#include <span>
#include <string_view>
#include <vector>

#include "corvel-args/parser.hpp"
#include "corvel-base/log.hpp"
#include "corvel-cli-core/app.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-setupd/service/args.hpp"
#include "corvel-setupd/service/service.hpp"
#include "corvel-setupd/service/words/check_disks.hpp"
#include "corvel-setupd/service/words/net_ask.hpp"
#include "corvel-setupd/service/words/netup.hpp"

namespace {

using namespace corvel;

// Holds a reference, so the command must outlive the table.
struct HostWord {
  std::string_view word;
  const args::Command& command;
};

/// A host word counts only in first place, spelt exactly; anything else is the service's line.
const args::Command* host_word(int argc, char** argv) {
  static const std::array<HostWord, 3> WORDS{{{"netup", setupd::NETUP},
                                              {"net-ask", setupd::NET_ASK},
                                              {"check-disks", setupd::CHECK_DISKS}}};
  if (argc < 2) return nullptr;
  const std::string_view first = argv[1];
  // The binding names the referenced command itself, so the returned pointer does not point into
  // the table.
  for (const auto& [word, command] : WORDS) {
    if (first == word) return &command;
  }
  return nullptr;
}

int run_host_word(const args::Command& command, int argc, char** argv) {
  // Skips the program name and the word. This needs argc of at least 2, which host_word has
  // checked; with exactly 2 the list is empty.
  const std::vector<std::string_view> words(argv + 2, argv + argc);
  const auto invocation = args::parse(command, words);
  if (!invocation) return invocation.error().print();
  setupd::Process process;
  if (const auto outcome = invocation->run(process); !outcome) {
    cli::eprint_raw(fmt::format("Error: {}\n", outcome.error().report()));
    return 1;
  }
  // A command can finish without an error and still choose its own exit status.
  return process.status;
}

}  // namespace

int main(int argc, char** argv) {
  cli::reserve_standard_descriptors();
  // A client that goes away mid-reply must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  init_fixed_logging("corvel_setupd=info");

  if (const auto* command = host_word(argc, argv)) return run_host_word(*command, argc, argv);

  const auto invocation = args::parse(setupd::SERVICE, argc, argv);
  if (!invocation) return invocation.error().print();

  setupd::Process process;
  const auto outcome = invocation->run(process);
  if (outcome) return 0;
  cli::eprint_raw(fmt::format("Error: {}\n", outcome.error().report()));
  return 1;
}
