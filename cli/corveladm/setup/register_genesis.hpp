// Once corveld answers, the zones that genesis made before any control plane existed are recorded
// in it as infra zones of genesis provenance, and the control plane is given a policy if it has
// none.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "corveladm/setup/host.hpp"
#include "corveld-store/infra/zone_kind.hpp"

namespace corveladm::setup {

struct GenesisZone {
  std::string alias;
  /// As the plan writes it.
  std::string control_ip;
  std::string image_stamp;
  corvel::store::InfraZoneKind kind;
  Uuid zone;
  Uuid image;
};

/// Registers the zones in order and stops at the first that fails; those before it stay.
Result<> register_genesis_zones(const Client& client, const SetupHost& host,
                                const std::vector<GenesisZone>& zones, const std::string& nic_tag,
                                std::ostream& out);

/// The step with its report: a failure leaves the commands that do it by hand, and setup goes on.
void register_genesis_zones_step(const SetupHost& host, const std::string& endpoint,
                                 const Uuid& corveld_zone, const std::vector<GenesisZone>& zones,
                                 const std::string& nic_tag, std::ostream& out);

}  // namespace corveladm::setup
