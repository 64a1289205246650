// storage-phase --answers FILE --facts FILE --state-dir DIR (--root-hash HASH | --root-password PW)
//               --executable PATH --corveladm PATH [--channel NAME] [--image-dir DIR]
//
// Resolves the answers against the facts as the installer does, fills the storage phase's inputs
// as an approved install would, and runs the phase on the live host. The phase ends with the
// restart; when it fails instead, its error is printed as the install log's last line would show
// it, on standard error, and the program exits 1.

#include <cstdio>
#include <map>
#include <string>

#include "corvel-base/host_gate.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-setupd/service/install/apply_config.hpp"
#include "corvel-setupd/service/install/identity.hpp"
#include "corvel-setupd/service/install/machine_facts.hpp"
#include "corvel-setupd/service/install/media.hpp"
#include "corvel-setupd/service/install/plan_reply.hpp"
#include "corvel-setupd/service/storage/storage_inputs.hpp"
#include "corvel-setupd/service/storage/storage_phase.hpp"

namespace {

using namespace corvel;
using namespace corvel::setupd;

Result<> run(std::map<std::string, std::string> options) {
  const auto option = [&](const std::string& name) -> Result<std::string> {
    const auto found = options.find(name);
    if (found == options.end()) return fail("{} is required", name);
    return found->second;
  };
  const Path state_dir = TRY(option("--state-dir"));
  const auto answers = TRY(media::load_answers(TRY(option("--answers"))));
  const auto facts = server::facts_from(Path(TRY(option("--facts"))), state_dir);
  if (!facts) return Error(facts.error().message());
  const auto reply = server::plan_for(answers, *facts, false, "", {}, std::nullopt);
  if (!reply) return Error(reply.error().message());

  storage::RootPassword password;
  if (options.contains("--root-password")) {
    password.form = storage::RootPassword::Plain{Secret(options["--root-password"])};
  } else {
    password.form = storage::RootPassword::Hashed{TRY(option("--root-hash"))};
  }
  const auto inputs = TRY(storage::host_inputs(answers, reply->plan, *facts, std::move(password),
                                               std::nullopt, assigned_server_uuid(state_dir)));
  storage::ResumeInputs resume{.executable = TRY(option("--executable")),
                               .corveladm = TRY(option("--corveladm"))};
  if (options.contains("--channel")) resume.channel = options["--channel"];
  if (options.contains("--image-dir")) resume.image_dir = Path(options["--image-dir"]);
  if (const auto address = storage::admin_address(reply->plan)) resume.admin_address = address->ip;

  EventLog log(state_dir / "apply.log");
  const Runner runner(TRY(open_host()));
  return storage::run(default_scratch_dir(), state_dir, log, resume, inputs, runner);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  const auto outcome = run(std::move(options));
  if (outcome) return 0;
  cli::eprint_raw(fmt::format("error: {}\n", outcome.error().joined()));
  return 1;
}
