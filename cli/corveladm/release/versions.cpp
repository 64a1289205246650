/*
 * Builds the table that compares what runs in the fleet with what it should run. version_rows
 * takes the fleet's state and an optional manifest and adds rows in a fixed order: this host,
 * zones, the serving build, nodes, sandbox pins and gateways. Helpers look up the target and
 * reduce the two sides to a state such as "current", "drift" or "unknown". Images are compared by
 * uuid, builds and agents by stamp.
 */
#include "corveladm/release/versions.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-record/table.hpp"

namespace corveladm::release {

CORVEL_RECORD(VersionRow, FIELD(component), FIELD(location), FIELD(running), FIELD(target),
              FIELD(state));

namespace {

using store::InfraZoneKind;

// The pointer leads into the manifest and is valid as long as that is. Null stands for both no
// manifest and no such image, so callers need one test.
const channel::ImageEntry* image_of(const channel::ChannelManifest* manifest,
                                    std::string_view name) {
  if (!manifest) return nullptr;
  const auto found = manifest->images.find(std::string(name));
  return found == manifest->images.end() ? nullptr : &found->second;
}

std::optional<std::string> agent_stamp(const channel::ChannelManifest* manifest,
                                       std::string_view name) {
  if (!manifest) return std::nullopt;
  const auto found = manifest->agents.find(std::string(name));
  if (found == manifest->agents.end()) return std::nullopt;
  return found->second.stamp;
}

// Equality is the whole comparison, so a build newer than the target is "drift" as well. If either
// side is missing the answer is "unknown", not "drift".
std::string compared(const std::optional<std::string>& running,
                     const std::optional<std::string>& target) {
  if (!running || !target) return "unknown";
  return *running == *target ? "current" : "drift";
}

// The uuid is shown as a fallback, so a zone whose image has no known stamp still says what it
// runs.
std::optional<std::string> zone_running(const admin::InfraZone& zone) {
  if (zone.image_stamp) return zone.image_stamp;
  if (zone.image_uuid) return zone.image_uuid->to_string();
  return std::nullopt;
}

std::string component_of(const admin::InfraZone& zone) {
  if (zone.kind == InfraZoneKind::Corveld) return "control plane";
  return replace_all(zone.kind.as_str(), "-", " ");
}

VersionRow zone_row(const admin::InfraZone& zone, const channel::ImageEntry* platform) {
  const auto fixed = zone.kind.fixed();
  // The platform image is a target just for zones of a known fixed kind. Other zones get no target
  // and stay "unknown", even if they report an image.
  const bool targeted = platform && fixed && *fixed != store::FixedZoneKind::Unknown;
  std::string state = "unknown";
  // The uuids decide, not the stamps that the row shows. A zone with a stamp but no uuid is
  // therefore "unknown".
  if (targeted && zone.image_uuid) state = *zone.image_uuid == platform->uuid ? "current" : "drift";
  return {component_of(zone), zone.alias, zone_running(zone),
          targeted ? std::optional(platform->stamp) : std::nullopt, state};
}

/// A pin is "<uuid>@<stamp>": the stamp without a uuid that parses, and neither without an "@".
struct Pin {
  std::optional<Uuid> uuid;
  std::optional<std::string> stamp;

  static Pin parse(const std::optional<std::string>& text) {
    if (!text) return {};
    // The first '@' divides the pin, so any later one belongs to the stamp: "u@a@b" has the stamp
    // "a@b".
    const auto at = text->find('@');
    if (at == std::string::npos) return {};
    const auto uuid = Uuid::parse(std::string_view(*text).substr(0, at));
    return {uuid ? std::optional(*uuid) : std::nullopt, text->substr(at + 1)};
  }
};

}  // namespace

// The manifest may be null: the rows that depend on it then have no target, and sandbox images
// without a pin get no row. The time is passed in so that a node is judged offline by the caller's
// clock.
std::vector<VersionRow> version_rows(const FleetState& fleet,
                                     const channel::ChannelManifest* manifest,
                                     std::string_view build_stamp,
                                     const std::optional<std::string>& target_stamp, Time now) {
  std::vector<VersionRow> rows;
  const auto* platform = image_of(manifest, "corvel-platform");

  rows.push_back({"corveladm", "this host", std::string(build_stamp), target_stamp,
                  compared(std::string(build_stamp), target_stamp)});

  for (const auto& zone : fleet.control_plane_zones) rows.push_back(zone_row(zone, platform));
  // Sorted in a copy, since the fleet is const. The order is by kind and then by alias; the
  // control plane's zones above keep the order they came in.
  auto others = fleet.other_zones;
  std::ranges::stable_sort(others, [](const auto& a, const auto& b) {
    const auto ka = a.kind.as_str(), kb = b.kind.as_str();
    return ka != kb ? ka < kb : a.alias < b.alias;
  });
  for (const auto& zone : others) rows.push_back(zone_row(zone, platform));

  // The build that answers requests gets its own row, because it can differ from the images of the
  // zones listed above.
  if (fleet.control_plane_build) {
    const auto target = platform ? std::optional(platform->stamp) : std::nullopt;
    rows.push_back({"control plane", "serving build", fleet.control_plane_build, target,
                    compared(fleet.control_plane_build, target)});
  }

  const auto agent_target = agent_stamp(manifest, "corvelagent");
  const auto runtime_target = agent_stamp(manifest, "sandbox-runtime");
  for (const auto& node : fleet.nodes) {
    auto state = compared(node.agent_stamp, agent_target);
    // Added to the comparison and not put in its place, as in "drift, offline": the stamp is what
    // the node last reported.
    if (!node.online(now)) state = fmt::format("{}, offline", state);
    rows.push_back({"agent", node.hostname, node.agent_stamp, agent_target, state});

    // A node that reports no runtime gets no row, which keeps it apart from one whose runtime is
    // at fault.
    if (!node.sandbox_runtime) continue;
    const auto& status = *node.sandbox_runtime;
    auto running =
        node.sandbox_release ? fmt::format("{} ({})", *node.sandbox_release, status) : status;
    // The space in "ok " matters: "ok s" goes on to the comparison, while "mismatch: ?" and a bare
    // "ok" are a "fault" whatever the release. The comparison uses the release, not the stamp
    // within the status.
    rows.push_back(
        {"sandbox runtime", node.hostname, std::move(running), runtime_target,
         status.starts_with("ok ") ? compared(node.sandbox_release, runtime_target) : "fault"});
  }

  for (const auto& [key, image_name] : SANDBOX_PINS) {
    const auto pinned =
        std::ranges::find(fleet.sandbox_pins, key, &std::pair<std::string, std::string>::first);
    const std::optional<std::string> text =
        pinned == fleet.sandbox_pins.end() ? std::nullopt : std::optional(pinned->second);
    const auto* image = image_of(manifest, image_name);
    // A pin without an image is still listed, and so is an image without a pin; with neither there
    // is nothing to show.
    if (!text && !image) continue;
    const auto pin = Pin::parse(text);
    std::string state = "unknown";
    // "unset" means that the manifest has an image but the fleet has no pin. A pin without a
    // readable uuid stays "unknown", as does one whose image is not in the manifest.
    if (!text) {
      state = "unset";
    } else if (pin.uuid && image) {
      state = *pin.uuid == image->uuid ? "current" : "drift";
    }
    rows.push_back({"sandbox image", std::string(key), pin.stamp,
                    image ? std::optional(image->stamp) : std::nullopt, state});
  }

  // Gateways are measured against the fleet's own pin and not against the manifest, so "current"
  // here means that the zone follows the pin, even if the channel has moved on.
  const auto gateway = Pin::parse(fleet.gateway_pin);
  for (const auto& zone : fleet.gateway_zones) {
    std::string state = "unknown";
    if (zone.image_uuid && gateway.uuid)
      state = *zone.image_uuid == *gateway.uuid ? "current" : "drift";
    rows.push_back({"gateway", zone.alias, zone_running(zone), gateway.stamp, state});
  }
  return rows;
}

}  // namespace corveladm::release
