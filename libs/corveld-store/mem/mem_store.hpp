// The store in memory: everything it holds is gone when it is destroyed. One object serves any
// number of threads. Beside the contract it lets a caller slow operations down, count their calls
// and make their next calls fail (hooks.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "corvel-base/clock.hpp"
#include "corvel-base/random.hpp"
#include "corveld-store/contract/store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store {
struct FdbClusterStatus;
}  // namespace corvel::store

namespace corvel::store::mem {

class MemStore final : public Store {
 public:
  /// `checked` is for tests (see `FrameOptions`); the lock's stress tests and the bench run
  /// without it.
  using Options = FrameOptions;

  explicit MemStore(Clock& clock = system_clock(), RandomSource random = random_bytes,
                    Options options = {});
  explicit MemStore(Options options) : MemStore(system_clock(), random_bytes, std::move(options)) {}
  MemStore(const MemStore&) = delete;
  MemStore& operator=(const MemStore&) = delete;
  ~MemStore() override;

  JobStore& jobs() override;
  SettingsStore& settings() override;
  AuditStore& audit() override;
  MetaStore& meta() override;
  TenancyStore& tenancy() override;
  LimitsStore& limits() override;
  ImageStore& images() override;

  // Users and keys, and signup.
  IdentityStore& identity() override;
  SignupStore& signup() override;

  // Compute nodes and their workloads.
  ComputeNodeStore& compute_nodes() override;
  BootRecordStore& boot_records() override;
  PlacementStore& placement() override;
  InstanceStore& instances() override;

  VpcStore& vpcs() override;
  NicStore& nics() override;
  InfraStore& infra() override;
  EdgeStore& edge() override;
  ExternalAddressStore& external_addresses() override;

  // Sandboxes and their templates.
  SandboxStore& sandboxes() override;
  SandboxTemplateStore& sandbox_templates() override;

  // Instances, their disks and their migrations.
  DiskStore& disks() override;
  MigrationStore& migrations() override;

  // The data center as a whole.
  ClusterStore& cluster() override;

  // Billing and metering.
  BillingStore& billing() override;
  MeteringStore& metering() override;

  // Object and file storage.
  DorvadStore& dorvad() override;
  ObjectStorageStore& object_storage() override;
  FileStorageStore& file_storage() override;

  /// The next `count` calls consulting the fault hook under `name` fail with "injected fault
  /// in {}"; `not_found_next` makes them find nothing. Arming replaces what the name had.
  void fail_next(std::string_view name, uint32_t count);
  void not_found_next(std::string_view name, uint32_t count);
  /// The next `count` changes under `name` land and still answer "injected unknown commit
  /// result in {}".
  void commit_unknown_next(std::string_view name, uint32_t count);
  /// Every later call that consults the delay hook under `name` first sleeps this long.
  void delay(std::string_view name, Duration duration);
  /// Calls that reached the delay hook under `name`.
  uint64_t calls(std::string_view name) const;
  /// Acquisitions of the state lock asked for since the store was built.
  uint64_t store_calls() const;
  uint32_t dorvafs_keyspace_clears() const;

  /// For tests: the state past every hook, to seed and to read. Each call takes the lock once.
  void seed(const std::function<void(Inner&)>& edit) { frame_.seed(edit); }
  void inspect(const std::function<void(const Inner&)>& read) { frame_.inspect(read); }
  /// A copy of the whole state, taken under one read lock.
  Inner snapshot() { return frame_.snapshot(); }
  /// For tests that run an operation of their own through the frame.
  Frame& frame() { return frame_; }
  /// For tests, since nothing in the contract fills them: the FoundationDB status that
  /// `fdb_cluster_status` answers, and an answer queued behind those already waiting, which it
  /// gives first (none answers that there is no status).
  void set_fdb_cluster_status(std::optional<FdbClusterStatus> status);
  void queue_fdb_cluster_status(std::optional<FdbClusterStatus> answer);

 private:
  Frame frame_;
  std::unique_ptr<JobStore> jobs_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<AuditStore> audit_;
  std::unique_ptr<MetaStore> meta_;
  std::unique_ptr<TenancyStore> tenancy_;
  std::unique_ptr<LimitsStore> limits_;
  std::unique_ptr<ImageStore> images_;

  // Users and keys, and signup.
  std::unique_ptr<IdentityStore> identity_;
  std::unique_ptr<SignupStore> signup_;

  // Compute nodes and their workloads.
  std::unique_ptr<ComputeNodeStore> compute_nodes_;
  std::unique_ptr<BootRecordStore> boot_records_;
  std::unique_ptr<PlacementStore> placement_;
  std::unique_ptr<InstanceStore> instances_;

  std::unique_ptr<VpcStore> vpcs_;
  std::unique_ptr<NicStore> nics_;
  std::unique_ptr<InfraStore> infra_;
  std::unique_ptr<EdgeStore> edge_;
  std::unique_ptr<ExternalAddressStore> external_addresses_;

  // Sandboxes and their templates.
  std::unique_ptr<SandboxStore> sandboxes_;
  std::unique_ptr<SandboxTemplateStore> sandbox_templates_;

  // Instances, their disks and their migrations.
  std::unique_ptr<DiskStore> disks_;
  std::unique_ptr<MigrationStore> migrations_;

  // The data center as a whole.
  std::unique_ptr<ClusterStore> cluster_;

  // Billing and metering.
  std::unique_ptr<BillingStore> billing_;
  std::unique_ptr<MeteringStore> metering_;

  // Object and file storage.
  std::unique_ptr<DorvadStore> dorvad_;
  std::unique_ptr<ObjectStorageStore> object_storage_;
  std::unique_ptr<FileStorageStore> file_storage_;
};

}  // namespace corvel::store::mem
