// The one way a project is made: its name checked before the lock, then, under one hold of the
// write lock, the tenant's `projects` limit admitted, the project filed with its name and a
// certified usage row, and the tenant charged. `admitted` lets a tenant whose standing is still
// pending make its signup project; `hooks` are those of the operation that calls it.
#pragma once

#include "corveld-store/mem/frame.hpp"
#include "corveld-store/tenancy/tenant.hpp"

namespace corvel::store::mem {

Result<Project> create_project_admitted(Frame& frame, const Hooks& hooks, const Uuid& tenant_id,
                                        NewProject project, bool admitted);

}  // namespace corvel::store::mem
