// The control plane's persistence contract. It only hands out the narrow interface of each
// family; every operation blocks and gives a `Result`, whose refusal carries a `StoreError`
// (corveld-store/base/store_error.hpp) with no context above it. The interfaces are declared
// ahead: a caller includes the header of each family it uses (`job_store.hpp` for `jobs()`).
//
//   auto seq = TRY(store.jobs().job_queue_seq());
//   if (const auto* cause = error.find<StoreError>(); cause && cause->is<StoreError::NotFound>())
#pragma once

namespace corvel::store {

class AuditStore;
class JobStore;
class MetaStore;
class SettingsStore;
class TenancyStore;
class LimitsStore;
class ImageStore;
class VpcStore;
class NicStore;
class InfraStore;
class EdgeStore;
class ExternalAddressStore;

// Sandboxes and their templates.
class SandboxStore;
class SandboxTemplateStore;

// Instances, their disks and their migrations.
class DiskStore;
class MigrationStore;

// Users and keys, and signup.
class IdentityStore;
class SignupStore;

// Compute nodes and their workloads.
class ComputeNodeStore;
class BootRecordStore;
class PlacementStore;
class InstanceStore;

// The data center as a whole.
class ClusterStore;

// Billing and metering.
class BillingStore;
class MeteringStore;

// Object and file storage.
class DorvadStore;
class ObjectStorageStore;
class FileStorageStore;

class Store {
 public:
  virtual ~Store();

  virtual JobStore& jobs() = 0;
  virtual SettingsStore& settings() = 0;
  virtual AuditStore& audit() = 0;
  virtual MetaStore& meta() = 0;
  virtual TenancyStore& tenancy() = 0;
  virtual LimitsStore& limits() = 0;
  virtual ImageStore& images() = 0;

  // Users and keys, and signup.
  virtual IdentityStore& identity() = 0;
  virtual SignupStore& signup() = 0;

  // Compute nodes and their workloads.
  virtual ComputeNodeStore& compute_nodes() = 0;
  virtual BootRecordStore& boot_records() = 0;
  virtual PlacementStore& placement() = 0;
  virtual InstanceStore& instances() = 0;

  // The network area.
  virtual VpcStore& vpcs() = 0;
  virtual NicStore& nics() = 0;
  virtual InfraStore& infra() = 0;
  virtual EdgeStore& edge() = 0;
  virtual ExternalAddressStore& external_addresses() = 0;

  // Sandboxes and their templates.
  virtual SandboxStore& sandboxes() = 0;
  virtual SandboxTemplateStore& sandbox_templates() = 0;

  // Instances, their disks and their migrations.
  virtual DiskStore& disks() = 0;
  virtual MigrationStore& migrations() = 0;

  // The data center as a whole.
  virtual ClusterStore& cluster() = 0;

  // Billing and metering.
  virtual BillingStore& billing() = 0;
  virtual MeteringStore& metering() = 0;

  // Object and file storage.
  virtual DorvadStore& dorvad() = 0;
  virtual ObjectStorageStore& object_storage() = 0;
  virtual FileStorageStore& file_storage() = 0;
};

}  // namespace corvel::store
