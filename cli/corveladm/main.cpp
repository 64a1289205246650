/*
 * Parses the command line, runs the chosen command and turns its outcome into the exit status.
 * `main` prepares the process, then `run` sets up logging and the request timeout before the
 * command gets its context. A failure comes back as a value and is rendered in one place, while
 * running out of memory takes a separate path.
 */
#include "corvel-args/parser.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-cli-core/app.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-cli-core/render.hpp"
#include "corvel-client-core/hooks.hpp"
#include "corveladm/context.hpp"
#include "corveladm/identity/api_error.hpp"
#include "corveladm/root.hpp"

namespace corveladm {
namespace {

Result<> run(const args::Invocation& invocation, const Cli& cli) {
  init_logging("CORVELADM_LOG", "warn,host_resources=info");
  if (cli.timeout != 0) client::set_request_timeout(seconds(cli.timeout));

  Context context(join(invocation.path(), " "), cli.connection, cli.output);
  TRY(invocation.run(context));
  // Reached only when the command succeeded, so lost output turns a success into a failure but
  // does not replace the command's own error.
  return check_output_written();
}

}  // namespace
}  // namespace corveladm

int main(int argc, char** argv) {
  using namespace corveladm;
  reserve_standard_descriptors();
  reset_sigpipe();

  const auto invocation = args::parse(ROOT, argc, argv);
  if (!invocation) return invocation.error().print();

  const auto& cli = invocation->arguments<Cli>();
  try {
    const auto outcome = run(*invocation, cli);
    if (outcome) return 0;

    const Error failure = commands::sso::with_duzazadov_answer(outcome.error());
    const auto [text, status] = render(PROGRAM, invocation->path(), failure, cli.verbose);
    eprint_raw(text);
    return status;
  } catch (const std::bad_alloc&) {
    // Whatever was being built is gone, so the line is written without building anything.
    report_out_of_memory(PROGRAM);
    return 1;
  }
}
