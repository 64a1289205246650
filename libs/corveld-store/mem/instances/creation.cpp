// The creation of an instance with everything that is its own, in one step under the write lock:
// every check runs before the first change, so a refused creation leaves nothing behind.
#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "corvel-base/number.hpp"
#include "corveld-store/base/instance_tags.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/base/validate.hpp"
#include "corveld-store/compute/image.hpp"
#include "corveld-store/compute/lifecycle.hpp"
#include "corveld-store/ledger/instance_usage.hpp"
#include "corveld-store/mem/instances/creation_addresses.hpp"
#include "corveld-store/mem/instances/instances.hpp"
#include "corveld-store/mem/lookup.hpp"
#include "corveld-store/mem/routines/charge_usage.hpp"
#include "corveld-store/mem/routines/check_limits.hpp"
#include "corveld-store/mem/routines/disk_ledgers.hpp"
#include "corveld-store/mem/state/compute.hpp"
#include "corveld-store/mem/state/net.hpp"
#include "corveld-store/mem/state/sandbox.hpp"
#include "corveld-store/mem/state/tenancy.hpp"

namespace corvel::store::mem {
namespace {

inline constexpr size_t INSTANCE_NAME_BYTES = 63;

/// The checks of the request alone, run before the lock; the disks as they resolve.
Result<ResolvedInstanceDisks> check_request(const NewInstance& request,
                                            const PlatformInstanceSpec& spec) {
  // Spelled out instead of using `TRY` because the error has to be turned into a store error
  // before it is returned.
  if (auto named = check_basics("instance", request.name, INSTANCE_NAME_BYTES, false); !named)
    return as_store_error(named.error());
  TRY(validate_platform_instance_spec(spec, request));
  TRY(validate_instance_tags(request.tags));
  return check_instance_disks(request);
}

// The row starts `Pending`, with its three timestamps equal to the owner's creation time. The ids
// come from `owner`, which also stamps the NICs and the disks' instance id, so the rows of one
// creation agree.
Instance new_instance(const NicOwner& owner, const NewInstance& request,
                      const PlatformInstanceSpec& spec, const Image& image) {
  return Instance{.id = owner.instance_id,
                  .tenant_id = owner.tenant_id,
                  .project_id = owner.project_id,
                  .name = request.name,
                  .description = request.description.value_or(""),
                  .image_id = request.image_id,
                  .brand = brand_from_image(image),
                  .primary_subnet_id = request.primary_subnet_id,
                  .ssh_key_ids = request.ssh_key_ids,
                  .cpu = request.cpu,
                  .memory_bytes = request.memory_bytes,
                  .billing_id = request.package_id,
                  .cpu_class = request.cpu_class,
                  .disk_class = request.disk_class,
                  .state = LifecycleState::Pending{},
                  .created_at = owner.created_at,
                  .updated_at = owner.created_at,
                  .time_state_updated = owner.created_at,
                  .provenance = spec.provenance,
                  .tags = request.tags,
                  .traits = request.traits.value_or(Traits{})};
}

// Takes the size already resolved by the caller, so that the stored disk has the same size as the
// one counted in the usage delta.
Disk boot_disk(const NicOwner& owner, const Uuid& id, const std::string& instance_name,
               const Image& image, uint64_t size_bytes, const ResolvedInstanceDisks& disks) {
  return Disk{.id = id,
              .tenant_id = owner.tenant_id,
              .project_id = owner.project_id,
              .instance_id = owner.instance_id,
              .name = "boot",
              .description = fmt::format("Boot disk for instance {}", instance_name),
              .kind = DiskKind::Boot,
              .size_bytes = size_bytes,
              .source_image_id = image.id,
              .created_at = owner.created_at,
              .backing = boot_disk_backing(disks.boot_replication)};
}

}  // namespace

Result<InstanceCreateResult> MemInstances::create_instance_as(const Uuid& tenant_id,
                                                              const Uuid& project_id,
                                                              NewInstance request,
                                                              PlatformInstanceSpec spec) {
  return create_instance_inner(tenant_id, project_id, request, spec, std::nullopt);
}

Result<InstanceCreateResult> MemInstances::create_instance_adopting(const Uuid& tenant_id,
                                                                    const Uuid& project_id,
                                                                    NewInstance request,
                                                                    PlatformInstanceSpec spec,
                                                                    SandboxPoolAdopt adopt) {
  return create_instance_inner(tenant_id, project_id, request, spec, adopt);
}

// Runs in three stages: the request alone is checked, then everything is looked up and planned
// against the locked state, then the rows are written. With `adopt` the instance and primary NIC
// take the ids given there and a pool entry is updated as well; without it both ids are fresh.
Result<InstanceCreateResult> MemInstances::create_instance_inner(
    const Uuid& tenant_id, const Uuid& project_id, const NewInstance& request,
    const PlatformInstanceSpec& spec, const std::optional<SandboxPoolAdopt>& adopt) {
  // Filled by `check` and read by the change body, hence declared outside both. The body
  // dereferences it without a test, so it depends on `check` having succeeded first.
  std::optional<ResolvedInstanceDisks> disks;
  const auto check = [&]() -> Result<> {
    disks = TRY(check_request(request, spec));
    return {};
  };
  const RandomSource random = [this](size_t count) { return frame_.random_bytes(count); };
  return frame_.change(
      writes("create_instance_inner"), check, [&](Inner& inner) -> Result<InstanceCreateResult> {
        ComputeArea& compute = *inner.compute;
        SandboxArea& sandbox = *inner.sandbox;
        const Time now = frame_.now();

        // Holds the entry that `adopt_check` returns until the end of the change. Writing it to
        // the pool here would leave it altered if a later check refused the creation.
        std::optional<SandboxPoolEntry> claimed;
        if (adopt) {
          const PoolKey key{adopt->node_id, adopt->instance_id};
          // Adopted ids come from the caller instead of being drawn here, so either may already
          // belong to a stored row.
          const bool taken = compute.instances.contains(adopt->instance_id) ||
                             inner.net->nics.contains(adopt->nic_id);
          claimed = TRY(adopt_check(*adopt, copy_if_stored(sandbox.sandbox_pool, key), request,
                                    spec, taken, now));
        }
        TRY(owned(inner.tenancy->projects, project_id, tenant_id, &Project::tenant_id));
        const Image* image = TRY(stored(compute.images, request.image_id));
        const Subnet* subnet = TRY(
            owned(inner.net->subnets, request.primary_subnet_id, tenant_id, &Subnet::tenant_id));
        // A tenant may own subnets in several projects, so ownership alone is not enough. A subnet
        // of another project is reported as not found.
        if (subnet->project_id != project_id) return not_found();
        for (const Uuid& key : request.ssh_key_ids) TRY(stored(inner.tenancy->ssh_keys, key));
        // Names are unique within a project, not across the tenant: the index key pairs the
        // project with the name.
        if (compute.instances.instance_names.contains(OwnerName{project_id, request.name}))
          return instance_name_taken(request.name, project_id);
        // Settled before the NIC is planned, because the MAC decides which earlier IPv4 address
        // the NIC may get back.
        std::string mac = TRY(primary_nic_mac(inner, request, adopt, random));

        // An explicit `disk_bytes` in the request wins over the boot size from the resolved disks.
        const uint64_t boot_bytes = resolve_boot_disk_size_bytes(
            *image, request.disk_bytes ? request.disk_bytes : disks->boot_size_bytes);
        uint64_t disk_bytes = boot_bytes;
        // The total covers boot and data disks: a 20 GiB boot disk with data disks of 100 and 50
        // GiB gives 170 GiB. Saturating addition keeps an overflowing sum at the maximum, where
        // wrapping would give a small number that could pass the limits.
        for (const NewDataDisk& data : disks->data_disks)
          disk_bytes = corvel::saturating_add(disk_bytes, data.size_bytes);
        const UsageDelta delta = creation_delta(request, spec.provenance, disk_bytes);
        // Asked separately because an instance that is not a tenant workload skips `check_limits`,
        // and usage is charged to the tenant in either case.
        TRY(stored(inner.tenancy->tenants, tenant_id));
        // Decides both whether limits apply and whether the disks enter the disk ledgers.
        // `charge_usage` does not depend on it; its delta was built from the provenance.
        const bool counted = is_tenant_workload(spec.provenance);
        if (counted) TRY(check_limits(inner, tenant_id, project_id, delta));

        const NicOwner owner{.tenant_id = tenant_id,
                             .project_id = project_id,
                             .instance_id = adopt ? adopt->instance_id : frame_.random_uuid(),
                             .created_at = now};
        // Passed to both planning calls, so an extra NIC on the primary's subnet sees the address
        // the primary has just taken.
        PickedNicAddresses picked;
        std::vector<Nic> nics;
        nics.push_back(TRY(plan_primary_nic(inner, *subnet, spec, owner,
                                            adopt ? adopt->nic_id : frame_.random_uuid(),
                                            std::move(mac), picked)));
        const auto fresh_id = [this] { return frame_.random_uuid(); };
        // The primary NIC is handed over as already planned, so that extra NICs are compared with
        // its name and MAC, which are not in the store yet.
        std::vector<Nic> extra =
            TRY(plan_extra_nics(inner, request.extra_nics, nics, owner, fresh_id, random, picked));
        std::ranges::move(extra, std::back_inserter(nics));

        // Nothing has changed so far, and nothing below refuses.
        InstanceCreateResult created{.instance = new_instance(owner, request, spec, *image),
                                     .nics = std::move(nics)};
        // Comes first among the writes because it is the one whose error is still returned; at
        // this point nothing else has been stored.
        TRY(compute.instances.put(owner.instance_id, created.instance));
        // Only a tenant sandbox is entered among the unbound instances, under its own id and with
        // the same creation time as its row.
        if (spec.provenance == InstanceProvenance::TenantSandbox) {
          sandbox.unbound_sandbox_instances.insert_or_assign(
              owner.instance_id,
              UnboundSandboxInstance{.instance_id = owner.instance_id, .created_at = now});
        }
        store_nics(inner, created.nics);

        // The boot disk is added before the data disks, so it is the first in the result.
        created.disks.push_back(
            boot_disk(owner, frame_.random_uuid(), request.name, *image, boot_bytes, *disks));
        for (Disk& data : data_disk_rows(disks->data_disks, request.name, tenant_id, project_id,
                                         owner.instance_id, now))
          created.disks.push_back(std::move(data));
        for (const Disk& disk : created.disks) {
          (void)compute.disks.put(disk.id, disk);  // no unique key
          // The ledger entry uses the same `now` as the disk row and the usage charge, so all
          // three start at one instant.
          if (counted) apply_disk_ledgers(inner, disk.id, disk, owner.instance_id, now);
        }
        charge_usage(inner, tenant_id, project_id, delta, now);

        // Written in the same locked change as the instance, so no reader sees the pool entry
        // updated without the instance that took it.
        if (claimed) {
          sandbox.sandbox_pool.insert_or_assign(PoolKey{adopt->node_id, adopt->instance_id},
                                                *std::move(claimed));
        }
        return created;
      });
}

}  // namespace corvel::store::mem
