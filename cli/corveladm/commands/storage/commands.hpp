// The subtrees of object storage.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command STORAGE;

// Below `storage`.
extern const Command STORAGE_DEPLOY;
extern const Command STORAGE_GATEWAY;
extern const Command STORAGE_FILESYSTEM;

extern const Command WORKSPACE;
extern const Command STORAGE_USER;

// Below `user`.
extern const Command USER_POLICY;
extern const Command USER_SCOPED_KEY;

// Below `tenant`.
extern const Command TENANT_INIT_STORAGE;
extern const Command TENANT_DROP_STORAGE;

}  // namespace corveladm::commands
