/*
 * Carries out one step of a host-local update, chosen by the kind that the action holds. A
 * registration step works in two places: it checks and may change the zone on this host, then
 * writes the zone's registration through the control plane. For that it goes through
 * `wait_for_control_plane` before `record_image`, which opens a session of its own. The flag in
 * the results of the apply functions tells whether something was updated, so success with false is
 * an ordinary outcome.
 */
#include "corveladm/update/action.hpp"

#include <algorithm>

#include "corvel-admin-client/core.hpp"
#include "corvel-admin-client/hardware.hpp"
#include "corvel-base/host_gate.hpp"
#include "corvel-cli-core/cli_error.hpp"
#include "corvel-cli-core/print.hpp"
#include "corveladm/release/self_update.hpp"
#include "corveld-quarn/backend/host.hpp"
#include "corveld-quarn/lifecycle/get.hpp"
#include "corveld-quarn/lifecycle/update.hpp"
#include "host-resources/resources/real_host.hpp"

namespace corveladm::update {
namespace {

using namespace std::chrono_literals;

constexpr Duration CONTROL_PLANE_WAIT = 300s;
constexpr Duration CONTROL_PLANE_RETRY = 5s;

// Joins several lambdas into one visitor. Overload resolution picks the lambda for the held type,
// and a `const auto&` lambda takes only what no exact match does.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// The test is a member pointer, so both questions about a plan share this loop. An empty list of
// change sets answers false.
bool any_change(const std::vector<ChangeSet>& sets, bool (ChangeSet::*test)() const) {
  return std::ranges::any_of(sets, [&](const ChangeSet& set) { return (set.*test)(); });
}

Result<bool> apply_self_update(action::SelfUpdate update) {
  // Declared outside the branch so that the connection whose client the guard was made from lasts
  // until `self_update` has returned.
  std::optional<Connected> held;
  release::Guard guard = release::Guard::skip();
  // With an image folder no connection is tried and the guard stays at skip.
  if (!update.image_dir) {
    auto session = Session::anonymous(update.connection);
    // A failed session is carried over as a failed connection, so both failures end in the one
    // message below. Neither stops the update; they only leave the guard at skip.
    auto connected =
        session ? std::move(*session).into_connected() : Result<Connected>(session.error());
    if (connected) {
      held = std::move(*connected);
      guard = release::Guard::enforce(held->client, false);
    } else {
      println(
          "  corveladm: no corveld to check the candidate against ({}); not checking its API "
          "version",
          connected.error().joined());
    }
  }
  const auto outcome = TRY(release::self_update({
      .trusted_keys = std::move(update.trusted_keys),
      .channel_url = std::move(update.channel_url),
      .image_dir = std::move(update.image_dir),
      .guard = std::move(guard),
  }));
  return outcome == release::Outcome::Swapped;
}

/// The error classes that no wait for the control plane can mend.
bool is_hopeless(const Error& error) {
  // An error that holds no `CliError` counts as one that waiting may mend.
  const auto* cli = error.find<CliError>();
  return cli && (std::holds_alternative<CliError::Usage>(cli->kind) ||
                 std::holds_alternative<CliError::NoSession>(cli->kind));
}

Result<> register_image(const action::Registration& zone, Clock& clock) {
  // The wait below retries after every failed connection, so a usage error or a missing session
  // would cost the full 300 seconds before it showed. Resolving first returns those two at once;
  // other errors fall through to the wait.
  if (auto session = Session::resolve(zone.connection); !session && is_hopeless(session.error())) {
    return std::move(session.error());
  }
  TRY(wait_for_control_plane(zone.connection, clock));
  return record_image(zone.connection, zone.zone_uuid, zone.image_uuid, zone.stamp);
}

Result<bool> apply_registration(std::string_view name, const action::Registration& zone,
                                Clock& clock) {
  const auto gate = TRY(open_host());
  corvel::quarn::HostBackend engine(gate, clock);
  // The result has two layers: a failed read, and a read that found no zone.
  const auto found = corvel::quarn::get(engine, zone.zone_uuid);
  if (!found) return fail("read zone {}: {}", zone.zone, found.error().joined());
  // This stands before any change, so a zone that is missing or on another image is neither
  // rebooted nor recorded with an image it does not run.
  if (!*found || (*found)->image_uuid != zone.image_uuid) {
    return fail("{} is not on image {}; its registration is left as it is", zone.zone, zone.stamp);
  }

  if (zone.portal_static_dir) {
    const corvel::quarn::JsonMap cleared{{std::string(PORTAL_STATIC_DIR), ""}};
    if (auto set = corvel::quarn::set_customer_metadata(engine, zone.zone_uuid, cleared); !set) {
      return fail("clear {} on {}: {}", PORTAL_STATIC_DIR, zone.zone, set.error().joined());
    }
    // The reboot comes after the metadata is cleared, so that the zone starts without the
    // override. If the reboot fails, the override is already cleared and the registration is not
    // yet touched, hence the command to run by hand in the message.
    const host_resources::resources::RealHost host(gate, clock);
    TRY(host.zone_restart(zone.zone_uuid)
            .context("{} is cleared but {} did not reboot; run `quarn reboot {}` to serve the "
                     "image's UI",
                     PORTAL_STATIC_DIR, zone.zone, zone.zone_uuid));
    println("  {}: serving the image's UI instead of {}", name, *zone.portal_static_dir);
  }

  // A registration that cannot be written is only a warning: the zone itself is already on its
  // image, so the step still succeeds.
  if (auto registered = register_image(zone, clock); !registered) {
    println("  {}: warning: {}'s registration still names its old image: {}", name, zone.zone,
            registered.error().joined());
  }
  // True only when an override was cleared; a step that did no more than record the image reports
  // false.
  return zone.portal_static_dir.has_value();
}

}  // namespace

bool Action::changes_something() const {
  return std::visit(
      Overloaded{
          [](const action::HostResources& a) {
            return any_change(a.changes, &ChangeSet::has_changes);
          },
          [](const action::Registration& a) { return a.portal_static_dir.has_value(); },
          [](const auto&) { return false; },
      },
      kind);
}

// Clearing the portal override counts here as well as in `changes_something`, because it restarts
// the zone.
bool Action::needs_confirmation() const {
  return std::visit(
      Overloaded{
          [](const action::HostResources& a) {
            return any_change(a.changes, &ChangeSet::has_destructive);
          },
          [](const action::Registration& a) { return a.portal_static_dir.has_value(); },
          [](const auto&) { return false; },
      },
      kind);
}

// Callable only on an expiring action, since the self-update branch moves its fields out of
// `kind`.
Result<bool> Action::apply(std::string_view name, Clock& clock) && {
  return std::visit(Overloaded{
                        [](action::SelfUpdate& a) { return apply_self_update(std::move(a)); },
                        [&](action::HostResources& a) -> Result<bool> {
                          TRY(a.setup.apply(true));
                          // Reached only when the setup succeeded, as `TRY` returns early
                          // otherwise.
                          println("  {}: {}", name, a.done);
                          return true;
                        },
                        [](action::Skip&) -> Result<bool> { return false; },
                        [&](action::Registration& a) { return apply_registration(name, a, clock); },
                    },
                    kind);
}

Result<std::pair<Connected, std::string>> wait_for_control_plane(const ConnectionOptions& options,
                                                                 Clock& clock) {
  const Duration start = clock.monotonic();
  for (;;) {
    if (auto connected = Session::connect(options)) {
      // A connection alone is not enough. A failed connection, a failed health request and a
      // status other than "ok" are all retried alike.
      const auto health = connected->client.health_view().send();
      if (health && health->status == "ok") {
        auto build = health->build;
        return std::pair{std::move(*connected), std::move(build)};
      }
    }
    // The limit is checked after an attempt and before the sleep, so at least one attempt is made.
    // If attempts took no time, they would run at 0, 5, 10 and so on up to 300 seconds, and the
    // one at 300 would be the last.
    if (clock.monotonic() - start >= CONTROL_PLANE_WAIT) {
      return fail("the control plane did not answer within {}s",
                  std::chrono::duration_cast<std::chrono::seconds>(CONTROL_PLANE_WAIT).count());
    }
    clock.sleep(CONTROL_PLANE_RETRY);
  }
}

Result<> record_image(const ConnectionOptions& options, const Uuid& zone, const Uuid& image,
                      const std::string& stamp) {
  const auto session = TRY(Session::resolve(options));
  const auto client = TRY(session.client());
  const auto found =
      TRY(client.infra_zone_view().zone_uuid(zone).send().context("read the zone's registration"));
  // The body carries the registration as a whole: only the stamp and the image UUID are new, and
  // the rest is copied from what was just read. A field left out here would be sent with its
  // default value instead of the recorded one.
  const admin::RegisterInfraZone registration{
      .alias = found.alias,
      .control_ip = found.control_ip,
      .host_cn_uuid = found.host_cn_uuid,
      .image_stamp = stamp,
      .image_uuid = image,
      .kind = found.kind,
      .nic_tag = found.nic_tag,
      .owner = found.owner,
      .provenance = found.provenance,
      .provision_job_id = found.provision_job_id,
  };
  TRY(client.infra_zone_register()
          .zone_uuid(zone)
          .body(registration)
          .send()
          .context("update the zone's registration"));
  return {};
}

}  // namespace corveladm::update
