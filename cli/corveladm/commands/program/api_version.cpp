#include "corvel-record/json.hpp"
#include "corveladm/commands/command.hpp"
#include "corveladm/commands/program/commands.hpp"
#include "corveladm/release/this_build.hpp"

namespace corveladm::commands {
namespace {

/// Other builds read this line, so the output flags do not change it.
Result<> api_version(Context&) {
  println("{}", record::to_json(ApiVersions::this_build()));
  return {};
}

}  // namespace

constinit const Command API_VERSION =
    command<api_version>("api-version", "Print the API versions this build speaks, as JSON")
        .details("Read by `self-update` from a downloaded build before it swaps it in.")
        .hidden();

}  // namespace corveladm::commands
