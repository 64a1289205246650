/*
 * Assembles the in-memory store from one shared frame and hands out its families of operations.
 * The constructor passes the same `frame_` to each factory, so the families work on one state,
 * under one lock and one set of hooks. The accessors return references to objects the store owns,
 * which stay valid only as long as the store does. The other methods go to the frame as well: they
 * arm faults and delays by operation name, read the counters, and place the FoundationDB status in
 * the state. One counter is kept by the file storage family instead.
 */
#include "corveld-store/mem/mem_store.hpp"

#include "corveld-store/contract/audit_store.hpp"
#include "corveld-store/contract/dorvad_store.hpp"
#include "corveld-store/contract/edge_store.hpp"
#include "corveld-store/contract/external_address_store.hpp"
#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/contract/image_store.hpp"
#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/contract/job_store.hpp"
#include "corveld-store/contract/limits_store.hpp"
#include "corveld-store/contract/meta_store.hpp"
#include "corveld-store/contract/nic_store.hpp"
#include "corveld-store/contract/object_storage_store.hpp"
#include "corveld-store/contract/settings_store.hpp"
#include "corveld-store/contract/tenancy_store.hpp"
// Users and keys, and signup.
#include "corveld-store/contract/identity_store.hpp"
#include "corveld-store/contract/signup_store.hpp"
#include "corveld-store/contract/vpc_store.hpp"
// Sandboxes and their templates.
#include "corveld-store/contract/sandbox_store.hpp"
#include "corveld-store/contract/sandbox_template_store.hpp"

// Compute nodes and their workloads.
#include "corveld-store/contract/boot_record_store.hpp"
#include "corveld-store/contract/compute_node_store.hpp"
#include "corveld-store/contract/instance_store.hpp"
#include "corveld-store/contract/placement_store.hpp"
// The data center as a whole.
#include "corveld-store/contract/cluster_store.hpp"
// Billing and metering.
#include "corveld-store/contract/billing_store.hpp"
#include "corveld-store/contract/metering_store.hpp"
// Instances, their disks and their migrations.
#include "corveld-store/contract/disk_store.hpp"
#include "corveld-store/contract/migration_store.hpp"
#include "corveld-store/mem/families.hpp"
#include "corveld-store/mem/state/infra.hpp"

namespace corvel::store::mem {

// Members are built in the order of their declaration in the header, whatever the order of this
// list. `frame_` must stay declared first, because each factory receives a reference to it. A new
// family needs its pointer declared after `frame_` and its factory call added here.
MemStore::MemStore(Clock& clock, RandomSource random, Options options)
    : frame_(clock, std::move(random), std::move(options)),
      jobs_(make_job_store(frame_)),
      settings_(make_settings_store(frame_)),
      audit_(make_audit_store(frame_)),
      meta_(make_meta_store(frame_)),
      tenancy_(make_tenancy_store(frame_)),
      limits_(make_limits_store(frame_)),
      images_(make_image_store(frame_)),
      // Users and keys, and signup.
      identity_(make_identity_store(frame_)),
      signup_(make_signup_store(frame_)),
      // Compute nodes and their workloads.
      compute_nodes_(make_compute_node_store(frame_)),
      boot_records_(make_boot_record_store(frame_)),
      placement_(make_placement_store(frame_)),
      instances_(make_instance_store(frame_)),
      vpcs_(make_vpc_store(frame_)),
      nics_(make_nic_store(frame_)),
      infra_(make_infra_store(frame_)),
      edge_(make_edge_store(frame_)),
      external_addresses_(make_external_address_store(frame_)),
      // Sandboxes and their templates.
      sandboxes_(make_sandbox_store(frame_)),
      sandbox_templates_(make_sandbox_template_store(frame_)),
      // Instances, their disks and their migrations.
      disks_(make_disk_store(frame_)),
      migrations_(make_migration_store(frame_)),
      // The data center as a whole.
      cluster_(make_cluster_store(frame_)),
      // Billing and metering.
      billing_(make_billing_store(frame_)),
      metering_(make_metering_store(frame_)),
      // Object and file storage.
      dorvad_(make_dorvad_store(frame_)),
      object_storage_(make_object_storage_store(frame_)),
      file_storage_(make_file_storage_store(frame_)) {}

// Defined here because a `unique_ptr` can delete only a complete type, and the includes above
// bring in the contract of each family. Members are destroyed in reverse order, so the families go
// before the frame they were built on.
MemStore::~MemStore() = default;

// This accessor and those below take no lock and make no check: the pointers are set in the
// constructor and not reassigned afterwards. Locking is left to the operations called on the
// returned store.
JobStore& MemStore::jobs() {
  return *jobs_;
}

SettingsStore& MemStore::settings() {
  return *settings_;
}

AuditStore& MemStore::audit() {
  return *audit_;
}

MetaStore& MemStore::meta() {
  return *meta_;
}

TenancyStore& MemStore::tenancy() {
  return *tenancy_;
}

LimitsStore& MemStore::limits() {
  return *limits_;
}

ImageStore& MemStore::images() {
  return *images_;
}

// Users and keys, and signup.
IdentityStore& MemStore::identity() {
  return *identity_;
}

SignupStore& MemStore::signup() {
  return *signup_;
}

// Compute nodes and their workloads.
ComputeNodeStore& MemStore::compute_nodes() {
  return *compute_nodes_;
}

BootRecordStore& MemStore::boot_records() {
  return *boot_records_;
}

PlacementStore& MemStore::placement() {
  return *placement_;
}

// Every call returns the same object, so a caller may keep the reference, as the removal tests do,
// and still see changes made later through the other families or through `seed`.
InstanceStore& MemStore::instances() {
  return *instances_;
}

VpcStore& MemStore::vpcs() {
  return *vpcs_;
}

NicStore& MemStore::nics() {
  return *nics_;
}

InfraStore& MemStore::infra() {
  return *infra_;
}

EdgeStore& MemStore::edge() {
  return *edge_;
}

ExternalAddressStore& MemStore::external_addresses() {
  return *external_addresses_;
}

// Sandboxes and their templates.
SandboxStore& MemStore::sandboxes() {
  return *sandboxes_;
}

SandboxTemplateStore& MemStore::sandbox_templates() {
  return *sandbox_templates_;
}

// Instances, their disks and their migrations.
DiskStore& MemStore::disks() {
  return *disks_;
}

MigrationStore& MemStore::migrations() {
  return *migrations_;
}

// The data center as a whole.
ClusterStore& MemStore::cluster() {
  return *cluster_;
}

// Billing and metering.

BillingStore& MemStore::billing() {
  return *billing_;
}

MeteringStore& MemStore::metering() {
  return *metering_;
}

// Object and file storage.
DorvadStore& MemStore::dorvad() {
  return *dorvad_;
}
ObjectStorageStore& MemStore::object_storage() {
  return *object_storage_;
}
FileStorageStore& MemStore::file_storage() {
  return *file_storage_;
}

// The count is used up by calls under that name. After `fail_next("delete_instance", 1)` one
// delete fails and the next one runs normally.
void MemStore::fail_next(std::string_view name, uint32_t count) {
  frame_.hooks().arm(name, count, Fault::Fail);
}

// Shares its arming with `fail_next`, and a name holds one fault at a time. `fail_next(name, 3)`
// followed by `not_found_next(name, 1)` therefore leaves a single not-found and no failures.
void MemStore::not_found_next(std::string_view name, uint32_t count) {
  frame_.hooks().arm(name, count, Fault::NotFound);
}

// Unlike the two above, the change is kept although the caller sees an error. A caller that simply
// retries may then meet its own first attempt, for instance as a record that already exists.
void MemStore::commit_unknown_next(std::string_view name, uint32_t count) {
  frame_.hooks().arm(name, count, Fault::CommitUnknown);
}

void MemStore::delay(std::string_view name, Duration duration) {
  frame_.hooks().delay(name, duration);
}

uint64_t MemStore::calls(std::string_view name) const {
  return frame_.hooks().calls(name);
}

// This counts lock requests over all names, while `calls` counts operations under one, so the two
// need not agree. A single `wait_job_enqueued`, for example, can read the queue counter several
// times before it returns.
uint64_t MemStore::store_calls() const {
  return frame_.store_calls();
}

uint32_t MemStore::dorvafs_keyspace_clears() const {
  // The `mem::` is needed: inside the class the plain name finds this member and hides the free
  // function. That function reads the count from the file storage family, not from the hooks.
  return mem::dorvafs_keyspace_clears(*file_storage_);
}

// Replaces the standing answer only. Answers already queued stay in place and are given before it.
void MemStore::set_fdb_cluster_status(std::optional<FdbClusterStatus> status) {
  frame_.seed([&](Inner& inner) { inner.infra->fdb_status = std::move(status); });
}

void MemStore::queue_fdb_cluster_status(std::optional<FdbClusterStatus> answer) {
  // Answers leave in the order they were queued: with A set and then B and C queued, three reads
  // give B, C and A. An empty optional is an entry like the others and takes its turn as "no
  // status"; it does not clear the queue.
  frame_.seed([&](Inner& inner) { inner.infra->fdb_status_queue.push_back(std::move(answer)); });
}

}  // namespace corvel::store::mem
