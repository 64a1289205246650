// A kind of node, described once, with the number of machines of that kind. Its NIC speeds and
// disks are planning estimates: they shape the recommendation, and are never written themselves.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/answers/node.hpp"
#include "corvel-config-tui/model/zfs.hpp"

namespace corvel::config::tui {

/// Every key press expands and judges the whole draft, so a stray digit in a quantity must not be
/// able to ask for billions of node sections.
inline constexpr uint32_t MAX_PROFILE_NODES = 4096;

enum class AdminNicChoice { FastestClass, AnyLinkUp, CustomFloor };

/// What one node of a profile has for itself. It takes precedence over what the profile implies.
struct NodeOverrides {
  std::optional<std::string> id;
  std::optional<MatchSpec> match;
  std::map<std::string, NicBinding> nics;

  bool empty() const { return !id && !match && nics.empty(); }
};

struct Profile {
  std::string name;
  std::string quantity;
  Eligibility purpose;
  std::string nic_speeds = "10, 10";
  std::string disk_count;
  std::string disk_size_gb;
  std::optional<PoolLayout> layout;  ///< Unset leaves the choice to the recommendation.
  std::string spares = "0";
  AdminNicChoice admin_nic = AdminNicChoice::FastestClass;
  std::string admin_nic_floor = "10";
  bool may_hold_seats = true;
  std::string identities;  ///< A line for each node, as `parse_ident` reads it.

  /// A loaded list that `purpose` and `may_hold_seats` cannot express. It waits while the
  /// purpose is storage.
  std::optional<std::vector<Eligibility>> eligibility_override;

  /// By the node's index within the profile. No entry is empty.
  std::map<size_t, NodeOverrides> overrides;

  Profile(std::string name, size_t quantity, Eligibility purpose);

  /// The profile of a machine on its own.
  static Profile lone_node() { return {"node", 1, Eligibility::Compute}; }

  bool is_storage() const { return purpose == Eligibility::Storage; }
  std::vector<Eligibility> eligibility() const;

  /// A loaded list follows too, and keeps its other roles.
  void toggle_seats();

  /// The texts as numbers. One that makes no sense reads as the least that does, and a disk size as
  /// 2000.
  uint32_t qty_n() const;
  uint32_t disk_count_n() const;
  double disk_size_gb_n() const;
  uint32_t spares_n() const;
  uint64_t admin_nic_floor_n() const;
  uint64_t max_nic_speed() const;

  zfs::Recommendation recommendation() const;

  /// Null when the node has no binding of its own for that network.
  const NicBinding* binding(size_t node, const std::string& role) const;
  void set_binding(size_t node, const std::string& role, std::optional<NicBinding> binding);
  void clear_bindings(const std::string& role);
};

}  // namespace corvel::config::tui
