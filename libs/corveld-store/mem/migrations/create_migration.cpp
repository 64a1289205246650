#include "corveld-store/mem/create_migration.hpp"

#include "corveld-store/base/store_error.hpp"
#include "corveld-store/mem/state/compute.hpp"

namespace corvel::store::mem {

Result<MigrationRecord> create_migration_locked(Inner& inner, const NewMigration& request,
                                                const Uuid& id, Time now) {
  ComputeArea& compute = *inner.compute;
  if (compute.active_migration_by_instance.contains(request.instance_id)) {
    return conflict("instance {} already has an active migration", request.instance_id.to_string());
  }
  MigrationRecord record{
      .id = id,
      .instance_id = request.instance_id,
      .tenant_id = request.tenant_id,
      .project_id = request.project_id,
      .source_cn = request.source_cn,
      .action_requested = request.action_requested,
      .created_at = now,
      .automatic = request.automatic,
      .cold = request.cold,
  };
  TRY(compute.migrations.put(id, record));
  compute.active_migration_by_instance.insert_or_assign(request.instance_id, id);
  return record;
}

}  // namespace corvel::store::mem
