// What the commands on a tenant's standing and on its billing exemption share.
#pragma once

#include "corvel-admin-client/types/tenancy.hpp"
#include "corveladm/commands/command.hpp"

namespace corveladm::commands {

/// Nothing is looked up: the server authorizes on the silo, so a wrong one is a 404 and never a
/// write into another silo.
struct TenantRef {
  Uuid silo;
  Uuid tenant;

  void declare(Args& a);

  /// The request, addressed to this tenant.
  auto address(auto request) const { return request.silo(silo).tenant(tenant); }
};

std::string describe_actor(const admin::StandingActor& actor);

}  // namespace corveladm::commands
