// What one `update` run is asked for: its options, the components that its names stand for, and
// the questions that decide which of the update's roads it takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvel-base/file.hpp"
#include "corveladm/names.hpp"

namespace corveladm::update {

struct UpdateOpts {
  std::vector<std::string> components;
  std::optional<std::string> channel_url;
  std::optional<std::string> channel;
  std::optional<std::string> revision;
  std::vector<std::string> cns;
  std::vector<std::string> holds;
  std::optional<Path> image_dir;
  /// Trusted beside the publisher's key: with `--in-cluster`, the cluster's own signing key.
  std::vector<std::string> trusted_keys;
  std::optional<std::string> endpoint;
  std::optional<std::string> api_key;
  bool all = false;
  bool check = false;
  bool dry_run = false;
  /// The run folds `force` into it before any component is planned.
  bool yes = false;
  bool force = false;
  bool in_cluster = false;

  /// "check", "dry-run" or "apply"; check wins.
  std::string_view mode() const;
  bool reports_only() const { return check || dry_run; }
};

/// What one component name stands for.
namespace component {
struct SelfUpdate {};
/// A global-zone agent, by its name in the channel.
struct Agent {
  std::string_view name;
};
/// A control-plane zone reprovisioned from a channel image.
struct Zone {
  std::string_view image;
  std::string_view alias;
};
/// The object-storage daemon's zones.
struct Dorvad {};
/// The FoundationDB zones.
struct Fdb {};
}  // namespace component

using Component = std::variant<component::SelfUpdate, component::Agent, component::Zone,
                               component::Dorvad, component::Fdb>;

inline constexpr std::string_view PLATFORM_IMAGE = "corvel-platform";
inline constexpr std::string_view FOUNDER_FDB = "corvel-fdb0";
inline constexpr std::string_view FOUNDER_CORVELD = "corvel-corveld";

/// The whole name, byte for byte; nothing for a name that is not a component.
std::optional<Component> resolve(std::string_view name);

bool requests_fdb(const UpdateOpts& opts);
bool requests_dorvad(const UpdateOpts& opts);
/// A component whose zone the founder pivot of data-center setup retires and replaces.
bool requests_founder_pivot_role(const UpdateOpts& opts);
/// "agents" named while the update reads a local folder or the in-cluster channel.
bool agents_off_channel(const std::vector<std::string>& components, bool off_channel);

/// Whether the names ask for the whole-fleet update: none at all, or the control plane or the
/// agents. Such a list that names anything else is refused.
Result<bool> names_fleet_scope(const std::vector<std::string>& components);

/// The replacement that the founder pivot makes for a founder zone.
std::optional<std::string_view> founder_replacement(std::string_view alias);

}  // namespace corveladm::update
