/*
 * Manages SMF services by running svcs, svcadm and svccfg through the shared command runner.
 * Changes are single commands, with enabling preceded by an attempt to clear the service. Reading
 * whether a service is enabled may block, since it polls until the state settles or a time limit
 * passes.
 */
#include "corvel-base/file.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/unicode.hpp"
#include "host-resources/live/real_host.hpp"

namespace host_resources::resources {
namespace {

using namespace std::chrono_literals;
using corvel::fail;

using detail::args;

constexpr corvel::Logger LOG{"host_resources::resources::smf"};
constexpr auto TRANSITION_LIMIT = 180s;
constexpr auto TRANSITION_POLL = 2s;

}  // namespace

// SMF through svcs, svcadm and svccfg.

bool restart_due(std::string_view name) {
  return corvel::path_exists(pending_restart_mark(name));
}

Result<> RealHost::import(const Path& manifest) const {
  if (!corvel::is_valid_utf8(manifest.native()))
    return fail("non-utf8 SMF manifest path: {}", manifest);
  return run.run_cmd("svccfg", args({"import", manifest.native()}));
}

Result<bool> RealHost::exists(std::string_view fmri) const {
  const auto output = TRY(run.exec("svcs", args({"-H", "-o", "state", fmri})).context("svcs"));
  // A non-zero exit from svcs means "no such service" here, while a failure to run svcs at all is
  // returned as an error.
  return output.status.success();
}

Result<bool> RealHost::is_enabled(std::string_view fmri) const {
  // Fixed once before the loop, so repeated transitions share one 180s allowance and do not
  // restart it.
  const auto deadline = clock->monotonic() + TRANSITION_LIMIT;
  for (;;) {
    const auto output = TRY(run.exec("svcs", args({"-H", "-o", "state", fmri})));
    if (!output.status.success()) return false;
    const auto state = svc_state(corvel::from_utf8_lossy(output.out));
    if (!state) return false;
    if (state->transitioning) {
      if (clock->monotonic() < deadline) {
        clock->sleep(TRANSITION_POLL);
        continue;
      }
      // Once time is up the loop stops waiting and judges the state it last read, so a slow
      // transition gives a warning and an answer, not an error.
      LOG.warn("service {} still transitioning after {}s; reading {}", fmri,
               TRANSITION_LIMIT.count(), state->state);
    }
    // A degraded service is still running, so it counts as enabled; a state such as maintenance or
    // disabled does not.
    return state->state == "online" || state->state == "degraded";
  }
}

Result<> RealHost::enable(std::string_view fmri) const {
  // Enabling does not bring a service out of maintenance, so that state is cleared first.
  clear(fmri);
  // The -s makes svcadm wait for the service to settle, which restart below does not ask for.
  return run.run_cmd("svcadm", args({"enable", "-s", fmri}));
}

Result<> RealHost::disable(std::string_view fmri) const {
  return run.run_cmd("svcadm", args({"disable", "-s", fmri}));
}

Result<> RealHost::delete_service(std::string_view fmri) const {
  return run.run_cmd("svccfg", args({"delete", fmri}));
}

Result<> RealHost::restart(std::string_view fmri) const {
  return run.run_cmd("svcadm", args({"restart", fmri}));
}

void RealHost::clear(std::string_view fmri) const {
  // Clearing a service that is not in maintenance fails, which is normal before an enable, so the
  // outcome is dropped.
  run.exec("svcadm", args({"clear", fmri})).ignore();
}

}  // namespace host_resources::resources
