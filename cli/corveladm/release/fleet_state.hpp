// The fleet as the control plane reports it, read in one pass: its serving build, its zones, its
// approved compute nodes, and the image pins.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-admin-client/types/hardware.hpp"
#include "corvel-base/time.hpp"
#include "corveladm/names.hpp"

namespace corveladm::release {

/// One approved compute node, as the fleet's commands see it.
struct Node {
  std::string hostname;
  Uuid server_uuid;
  std::optional<Time> last_seen;
  std::optional<Ipv4Addr> admin_ip;
  std::optional<std::string> agent_stamp;
  std::optional<std::vector<std::string>> fleet_api;
  /// "ok <stamp>", "mismatch: <reason>", another state as it is, or "?".
  std::optional<std::string> sandbox_runtime;
  std::optional<std::string> sandbox_release;
  bool sandbox_admission = false;

  static Node from_view(const admin::CnView& view);
  /// Seen less than 300 seconds before `now`.
  bool online(Time now) const;
};

inline constexpr std::string_view GATEWAY_PIN_KEY = "network.gateway_image";
/// The sandbox keys, each beside the image of the channel that it pins.
inline constexpr std::pair<std::string_view, std::string_view> SANDBOX_PINS[] = {
    {"sandbox.rootfs_image", "corvel-sandbox-rootfs"},
    {"sandbox.code_interpreter_image", "corvel-sandbox-code-interpreter"},
    {"sandbox.desktop_image", "corvel-sandbox-desktop"},
    {"sandbox.builder_image", "corvel-sandbox-builder"},
};

struct FleetState {
  std::optional<std::string> control_plane_build;
  /// Active zones of kind corveld, in listing order.
  std::vector<admin::InfraZone> control_plane_zones;
  /// Other active zones, but gateways.
  std::vector<admin::InfraZone> other_zones;
  std::vector<Node> nodes;
  std::vector<admin::InfraZone> gateway_zones;
  std::vector<admin::InfraZone> booter_zones;
  /// The sandbox keys that are set, in the order of `SANDBOX_PINS`.
  std::vector<std::pair<std::string, std::string>> sandbox_pins;
  std::optional<std::string> gateway_pin;

  /// Every page of both listings; a reply that repeats the cursor just sent ends its listing.
  static Result<FleetState> read(const Client& client);
};

/// A pin's value when it is a non-empty text; nothing otherwise, a failed read included.
std::optional<std::string> read_pin(const Client& client, std::string_view key);

}  // namespace corveladm::release
