// The commands that talk to the identity service, and those that say who may sign in or sign up.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command WHOAMI;
extern const Command IDENTITY;

// Below `identity`.
extern const Command IDENTITY_CLIENT;
extern const Command IDENTITY_CLIENT_CREATE;
extern const Command IDENTITY_CLIENT_ROTATE_SECRET;
extern const Command IDENTITY_ISSUER;
extern const Command IDENTITY_REALM;
extern const Command IDENTITY_SILO_TRUST;
extern const Command IDENTITY_USER;

// Below `silo`.
extern const Command SILO_IDENTITY;
extern const Command SILO_SIGNUP_POLICY;

}  // namespace corveladm::commands
