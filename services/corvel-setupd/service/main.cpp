#include <csignal>

#include "corvel-args/parser.hpp"
#include "corvel-base/log.hpp"
#include "corvel-cli-core/app.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-setupd/service/args.hpp"
#include "corvel-setupd/service/service.hpp"

int main(int argc, char** argv) {
  using namespace corvel;
  cli::reserve_standard_descriptors();
  // A client that goes away mid-reply must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  init_fixed_logging("corvel_setupd=info");

  const auto invocation = args::parse(setupd::SERVICE, argc, argv);
  if (!invocation) return invocation.error().print();

  setupd::Process process;
  const auto outcome = invocation->run(process);
  if (outcome) return 0;
  cli::eprint_raw(fmt::format("Error: {}\n", outcome.error().report()));
  return 1;
}
