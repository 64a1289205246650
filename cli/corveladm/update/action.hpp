// One planned step of a host-local update, and carrying it out on this host.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvel-base/clock.hpp"
#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"
#include "corveladm/session/connection_options.hpp"
#include "corveladm/session/session.hpp"
#include "host-resources/setup.hpp"

namespace corveladm::update {

using host_resources::change::ChangeSet;

inline constexpr std::string_view PORTAL_STATIC_DIR = "corvel:portal_static_dir";

namespace action {

/// Replaces the running program.
struct SelfUpdate {
  std::vector<std::string> trusted_keys;
  std::optional<std::string> channel_url;
  std::optional<Path> image_dir;
  ConnectionOptions connection;
};

/// Applies a set of declarative host resources, such as a zone reprovision or an agent bundle.
struct HostResources {
  host_resources::setup::Setup setup;
  /// As planned, to show and to tell whether anything would change; applying plans afresh.
  std::vector<ChangeSet> changes;
  /// Printed once the setup is applied.
  std::string done;
};

/// Nothing to do, and why.
struct Skip {
  std::string reason;
};

/// Settles a zone that is on its image: clears the portal's static-directory override (and
/// restarts the zone), then records the image in the zone's registration.
struct Registration {
  std::string zone;
  std::string stamp;
  /// The override to clear; only for the portal zone with one set.
  std::optional<std::string> portal_static_dir;
  ConnectionOptions connection;
  Uuid zone_uuid;
  Uuid image_uuid;
};

}  // namespace action

class Action {
 public:
  using Kind =
      std::variant<action::SelfUpdate, action::HostResources, action::Skip, action::Registration>;

  Action(Kind kind) : kind(std::move(kind)) {}

  static Action skip(std::string reason) { return Kind(action::Skip{std::move(reason)}); }

  /// Applying it would change the host or a zone.
  bool changes_something() const;
  /// It updates or deletes something that exists, or restarts a zone.
  bool needs_confirmation() const;

  /// Carries the action out; lines are prefixed with `name`. True when something was updated.
  Result<bool> apply(std::string_view name, Clock& clock) &&;

  Kind kind;
};

/// Until the control plane answers its health request with "ok": at once, then every 5 seconds,
/// for 300 seconds. The connection of the answer, and the build it names.
Result<std::pair<Connected, std::string>> wait_for_control_plane(const ConnectionOptions& options,
                                                                 Clock& clock);

/// Re-registers the zone with the image, keeping what else its registration says.
Result<> record_image(const ConnectionOptions& options, const Uuid& zone, const Uuid& image,
                      const std::string& stamp);

}  // namespace corveladm::update
