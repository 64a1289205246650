// The subtrees of silos, tenants, projects and their keys.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command API_KEY;
extern const Command SILO;
extern const Command TENANT;
extern const Command SSH_KEY;
extern const Command AUTH;

// Below `silo`.
extern const Command SILO_ISSUER;
extern const Command SILO_PACKAGE;
extern const Command SILO_LIMITS;
extern const Command SILO_PROVISIONING_POLICY;

// Below `tenant`.
extern const Command TENANT_PROJECT;
extern const Command TENANT_LIMITS;
extern const Command TENANT_IDP;
extern const Command TENANT_SSH_KEY;
extern const Command PROJECT_CAP;

// Below `auth`.
extern const Command AUTH_SSH_KEY;

// Below `system`.
extern const Command USER_GRANT;
extern const Command USER_REVOKE;
extern const Command SYSTEM_TENANT;
extern const Command BILLING_EXEMPT;

}  // namespace corveladm::commands
