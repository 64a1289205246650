// What updating this host's control-plane zones, FoundationDB zone and object-storage zones onto
// the platform image means, planned against the live host without changing it.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "corveladm/update/action.hpp"
#include "corveladm/update/source.hpp"
#include "host-resources/resources/real_host.hpp"

namespace corveladm::update {

using host_resources::resources::RealHost;
using Host = std::shared_ptr<const RealHost>;

/// The zone's lookup on the live host, for the founder-pivot guard.
Result<> refuse_unfinished_founder_pivot(const RealHost& host);

/// The zone by its alias, or for a founder zone by its replacement; nothing when neither exists.
Result<std::optional<std::pair<std::string, Uuid>>> find_zone(const RealHost& host,
                                                              std::string_view alias);

/// The image installed and the zone reprovisioned onto it; a skip when the source lacks the image,
/// the zone does not exist, or it is on the image already. `source` names the source in messages.
Result<Action> plan_image(const Images& images, std::string_view image, std::string_view zone,
                          std::string_view source, const Host& host);

/// Every object-storage zone of this host reprovisioned onto the platform image, each gated on
/// the image's signed data-format contract.
Result<Action> plan_dorvad(const Images& images, std::string_view source, const Host& host);

/// This host's control-plane zone, as the whole-fleet update plans and reprovisions it.
struct LocalControlPlane {
  std::string zone;
  Action action;
  Uuid uuid;

  /// Nothing when this host has no control-plane zone.
  static Result<std::optional<LocalControlPlane>> find(const Images& images, const Host& host);

  bool is_current() const { return !action.changes_something(); }
  Result<> apply(Clock& clock) &&;
};

}  // namespace corveladm::update
