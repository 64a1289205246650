// The image catalogue: the `image` subtree, and the image subtrees of silos, tenants, projects and
// the caller.
#pragma once

#include "corveladm/names.hpp"

namespace corveladm::commands {

extern const Command IMAGE;

// Below `image`.
extern const Command IMAGE_UPLOAD;
extern const Command IMAGE_AVAIL;
extern const Command IMAGE_IMPORT;
extern const Command IMAGE_FETCH_NOCLOUD;
extern const Command IMAGE_NOCLOUD_VERSIONS;
extern const Command IMAGE_NOCLOUD_VENDORS;

// Below `silo`, `tenant`, `tenant project` and `auth`.
extern const Command SILO_IMAGE;
extern const Command TENANT_IMAGE;
extern const Command PROJECT_IMAGE;
extern const Command AUTH_IMAGE;

}  // namespace corveladm::commands
