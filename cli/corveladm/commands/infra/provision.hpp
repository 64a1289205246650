// Provisioning an infra zone from its complete description, so that a re-run converges: a zone
// that already stands as described is left alone, and one that differs is refused.
#pragma once

#include "corvel-admin-client/types/hardware.hpp"
#include "corveladm/context.hpp"

namespace corveladm::commands {

/// FoundationDB members join through the topology workflow; every zone needs a NIC.
Result<> reject_ungeneric_spec(const admin::InfraZoneSpec& spec);

struct ZoneProvision {
  admin::InfraZoneSpec spec;
  Uuid target_cn;
  std::optional<std::string> image_stamp;
  bool no_wait = false;
};

Result<> provision_infra_zone_client_spec(Context& ctx, const Client& client,
                                          const ZoneProvision& provision);

}  // namespace corveladm::commands
