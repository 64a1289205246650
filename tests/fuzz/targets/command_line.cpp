// The argument parser over the tree of corveladm. An input has a word on each line. No handler
// runs.

#include "corvel-args/parser.hpp"
#include "corvel-base/text.hpp"
#include "corveladm/root.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {

void try_input(std::string_view input) {
  const auto invocation = args::parse(corveladm::ROOT, lines(input));
  if (invocation) {
    invocation->arguments<corveladm::Cli>();
    return;
  }

  const auto& [status, text] = invocation.error();
  require(status == 0 || status == args::USAGE_STATUS, "the status is 0 or 2", text);
  require(text.ends_with('\n'), "a command that does not run says why", text);
}

}  // namespace corvel::fuzz
