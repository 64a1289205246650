// Placement strategy profiles: named sets of scorer weights, one of them active, which the
// placement engine resolves at every pick. The cluster settings hold one set under
// `placement.profiles`; with none set, the built-in set stands.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::store {

struct PlacementProfile {
  std::string name;
  std::string description;
  bool builtin = false;
  /// By scorer name. Weights compare as numbers: 0 equals -0, and NaN equals nothing.
  std::map<std::string, float> weights;
  CORVEL_DESCRIBED;
};

struct PlacementProfiles {
  std::string active;
  std::vector<PlacementProfile> profiles;
  CORVEL_DESCRIBED;

  /// The six built-in profiles, `spread` active.
  static PlacementProfiles builtin();

  /// The first profile named `active`, else the first profile; none for an empty set.
  const PlacementProfile* active_profile() const;
};

}  // namespace corvel::store
