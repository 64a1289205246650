/*
 * Two commands create and drop the storage binding of one tenant. Both take the same path: check
 * the output format, resolve the silo and tenant ids, send one request, then write the reply
 * through `emit` or as plain text. They share no state, and a failure at any step returns before
 * success is printed.
 */
#include "corvel-admin-client/storage-clusters.hpp"
#include "corveladm/commands/positionals.hpp"
#include "corveladm/commands/storage/commands.hpp"

namespace corveladm::commands {
namespace {

Result<> tenant_init_storage(Context& ctx, const SiloTenantArgs& args) {
  // Comes before the request, so a bad output format is refused while the binding is still
  // unchanged.
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto [silo, tenant] = TRY(args.ids(client));

  auto request = client.silo_tenant_storage_init().silo_id(silo).tenant_id(tenant);
  const auto bound = TRY(request.send().context("init tenant storage binding"));

  // A true result means the reply is already written, so the plain text is skipped.
  if (TRY(emit(ctx.output, bound))) return {};
  println("Initialised storage binding for tenant {}", tenant);
  // Workspace and cluster are separate optionals in the reply; each line appears only if its id is
  // present.
  if (bound.storage_workspace_id)
    println("  workspace: t-{}", bound.storage_workspace_id->simple());
  if (bound.storage_cluster_id) println("  cluster:   {}", *bound.storage_cluster_id);
  return {};
}

Result<> tenant_drop_storage(Context& ctx, const SiloTenantArgs& args) {
  TRY(ctx.output.format());
  auto client = TRY(ctx.client());
  auto [silo, tenant] = TRY(args.ids(client));

  auto request = client.silo_tenant_storage_delete().silo_id(silo).tenant_id(tenant);
  const auto unbound = TRY(request.send().context("drop tenant storage binding"));

  if (TRY(emit(ctx.output, unbound))) return {};
  println("Dropped storage binding for tenant {}", tenant);
  // Fixed text, printed once the request has succeeded; the reply's own fields are shown only
  // through `emit`.
  println("  (workspace archived on dorvad; tenant row is now unbound)");
  return {};
}

}  // namespace

constinit const Command TENANT_INIT_STORAGE =
    command<tenant_init_storage>("init-storage",
                                 "Retrofit a storage workspace binding onto an existing tenant")
        .details(
            "For tenants created before `storage.default_s3_cluster_id` was registered. Idempotent "
            "on the dorvad side (keyed by tenant_uuid), so safe to retry. Refuses to rebind a "
            "tenant that already has a binding (409); use the cluster-level admin tooling if you "
            "need to swap clusters.");

constinit const Command TENANT_DROP_STORAGE =
    command<tenant_drop_storage>("drop-storage", "Drop the storage workspace binding from a tenant")
        .details(
            "Counterpart to `init-storage`. Archives the dorvad workspace (refused if it still has "
            "buckets) and clears both binding columns. Use this before rebinding a tenant to a "
            "different cluster, or when retiring a cluster.");

}  // namespace corveladm::commands
