/*
 * Turns the rollout calls into requests to the control plane, each made inside corveld_.call,
 * which supplies the client. Planning and starting pass the first outcome on, while looking up an
 * operation keeps asking as long as the control plane gives no answer. The helpers at the end read
 * a plan without asking anything.
 */
#include "corveladm/identity/rotation/console_rollout.hpp"

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/core.hpp"
#include "corvel-base/text.hpp"
#include "corvel-client-core/error.hpp"

namespace corveladm::commands::sso {
namespace {

constexpr Duration OUTAGE_LIMIT = 180s;
constexpr Duration OUTAGE_PAUSE = 2s;

}  // namespace

Result<RolloutPlan> CorveldRollout::plan() {
  return corveld_.call([](const Client& client) {
    return client.console_secret_rollout_plan().send().context(
        "ask corveld how the corveld zones stand");
  });
}

Result<Uuid> CorveldRollout::start(const Secret& secret, uint64_t generation) {
  const auto request = [&](const Client& client) {
    return client.console_secret_rollout_start().body({secret.expose(), generation}).send();
  };
  return TRY(corveld_.call(request)).operation_id;
}

Result<std::optional<admin::OperationDetail>> CorveldRollout::operation(Uuid id) {
  // Started before the first request, and not again by a renewal that sends it once more.
  Poller outage(clock_, {.interval = OUTAGE_PAUSE, .timeout = OUTAGE_LIMIT});

  // Inside the call, so that a failure to renew the token is not taken for the poll's answer.
  return corveld_.call([&](const Client& client) -> Result<std::optional<admin::OperationDetail>> {
    std::optional<admin::OperationDetail> found;
    std::optional<Error> unanswered;
    const auto answered = [&]() -> Result<bool> {
      auto detail =
          client.operation_view().operation_id(id).send().context("poll operation {}", id);
      if (detail) found = std::move(*detail);
      // A 404 is an answer too: it ends the poll with `found` still empty, which callers read as
      // "no such operation".
      if (detail || client::error_status(detail.error()) == 404) return true;
      // An error that the control plane did answer with ends the poll at once; only silence is
      // worth waiting out.
      if (!client::unanswered(detail.error())) return detail.error();
      // Kept so that a time-out reports the latest reason for the silence. The dereference below
      // relies on `answered` having run before the time is up.
      unanswered = detail.error();
      return false;
    };

    if (!TRY(outage.until(answered))) return *unanswered;
    return found;
  });
}

Result<> deliverable(const RolloutPlan& plan) {
  if (plan.deliverable) return {};
  return fail("the console's secret cannot be rolled out: {}", join(plan.blockers, "; "));
}

std::vector<std::string> aliases(const RolloutPlan& plan) {
  std::vector<std::string> names;
  for (const auto& zone : plan.zones) names.push_back(zone.alias);
  return names;
}

}  // namespace corveladm::commands::sso
