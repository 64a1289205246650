/*
 * Turns a search for importable pools on this machine's disks into a message and an exit status,
 * sending the message to standard error only for status 1.
 */
#include "corvel-setupd/service/words/check_disks.hpp"

#include "corvel-base/host_gate.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-setupd/service/service.hpp"
#include "corvel-setupd/service/storage/installed.hpp"

namespace corvel::setupd {
namespace {

Result<std::vector<storage::ImportablePool>> installed_on_this_machine() {
  const Runner runner(TRY(open_host()));
  return storage::installed_here(runner);
}

Result<> check_disks(Process& process) {
  // The result is passed on with its error still inside, so a host that cannot be opened also
  // becomes a status and a message.
  const auto [status, message] = storage::disks_check(installed_on_this_machine());
  if (status == 1) {
    cli::eprint_raw(message);
  } else {
    cli::print_raw(message);
  }
  process.status = status;
  // Success even for status 1 or 2, because process.status already carries the answer.
  return {};
}

}  // namespace

constinit const args::Command CHECK_DISKS = args::command<check_disks>(
    "corvel-setupd check-disks",
    "Look for an installed machine's pools (zones, bpool) on this machine's disks that are not "
    "imported, as the install media leaves them. Exits 0 when there are none; prints that the "
    "machine is installed, and what to do, and exits 2 when there are; exits 1 when it cannot "
    "tell.");

}  // namespace corvel::setupd
