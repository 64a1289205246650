// The file-storage deployments, their authority and certificate streams as the in-memory store
// keeps them, in `StorageArea`, and the filesystems on them, in `ServicesArea`; the bodies are
// split by subject: dorvafs.cpp holds the deployments, filesystems.cpp the filesystems,
// attachments.cpp their attachments to instances.
#pragma once

#include <atomic>
#include <cstdint>

#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/mem/frame.hpp"

namespace corvel::store::mem {

// Answers the file-storage contract without holding a row itself: the filesystem bodies hand a
// callback to `frame_.change` for a write or `frame_.look` for a read, and work on the `Inner`
// state it passes them. Rows therefore belong to the frame, and the one piece of state kept here
// is the keyspace counter.
class MemFileStorage final : public FileStorageStore {
 public:
  // Keeps a reference, so the frame must outlive this object.
  explicit MemFileStorage(Frame& frame) : frame_(frame) {}

  Result<DorvafsDeployment> create_dorvafs_deployment(DorvafsDeployment deployment) override;
  Result<DorvafsDeployment> get_dorvafs_deployment(const Uuid& id) override;
  Result<std::optional<DorvafsDeployment>> get_dorvafs_deployment_by_name(
      std::string_view name) override;
  Result<std::vector<DorvafsDeployment>> list_dorvafs_deployments() override;
  Result<DorvafsDeployment> update_dorvafs_deployment(const Uuid& id,
                                                      DorvafsDeploymentChange change,
                                                      Time now) override;
  Result<> delete_dorvafs_deployment(const Uuid& id) override;
  // True tells the caller that this retirement was the last one: with two deployments being
  // destroyed, the first call gives false, a repeat of it false again, and the second deployment's
  // call true.
  Result<bool> retire_dorvafs_deployment(const Uuid& id, const Uuid& operation_id) override;
  Result<std::optional<FdbCaRecord>> get_dorvafs_ca() override;
  // The candidate is stored when there is no authority yet; otherwise it is dropped and the stored
  // one comes back, so a caller must go on with the result and not with what it passed in.
  Result<FdbCaRecord> get_or_create_dorvafs_ca(FdbCaRecord candidate) override;
  // Versions count from 1 within each stream, so two roles in one zone number their bundles apart.
  Result<CertificateBundle> put_dorvafs_cert_bundle(DorvafsCertStream stream,
                                                    NewCertificateBundle bundle) override;
  Result<std::optional<CertificateBundle>> get_latest_dorvafs_cert_bundle(
      const DorvafsCertStream& stream) override;

  Result<Filesystem> create_filesystem(Filesystem filesystem) override;
  Result<Filesystem> update_filesystem(const Uuid& id, FilesystemChange change, Time now) override;
  Result<> delete_filesystem(const Uuid& id) override;
  Result<Filesystem> get_filesystem(const Uuid& id) override;
  Result<std::vector<Filesystem>> list_filesystems() override;
  Result<Page<Filesystem>> list_filesystems_page(std::optional<Uuid> after,
                                                 uint64_t limit) override;
  Result<std::vector<Filesystem>> list_project_filesystems(const Uuid& project_id) override;
  Result<FilesystemAttachment> create_filesystem_attachment(
      FilesystemAttachment attachment) override;
  Result<FilesystemAttachment> get_filesystem_attachment(const Uuid& id) override;
  Result<std::vector<FilesystemAttachment>> list_filesystem_attachments(
      const Uuid& filesystem_id) override;
  Result<std::vector<FilesystemAttachment>> list_instance_filesystem_attachments(
      const Uuid& instance_id) override;
  Result<FilesystemAttachment> update_filesystem_attachment(const Uuid& id,
                                                            FilesystemAttachmentChange change,
                                                            Time now) override;
  Result<> delete_filesystem_attachment(const Uuid& id) override;
  // Repeating a grant already made returns the set at the same generation.
  Result<NasGatewaySet> grant_filesystem_attachment(const Uuid& attachment_id,
                                                    const Uuid& operation_id, Time now) override;

  Result<> set_dorvafs_cert_newest_key(DorvafsCertStream stream, const Uuid& key_id) override;
  Result<std::optional<Uuid>> get_dorvafs_cert_newest_key(const DorvafsCertStream& stream) override;

  // Reads outside the frame. Relaxed order is enough for a bare count, but seeing a new value says
  // nothing about other memory written around it.
  uint32_t keyspace_clears() const { return keyspace_clears_.load(std::memory_order_relaxed); }

 private:
  Frame& frame_;
  std::atomic<uint32_t> keyspace_clears_ = 0;
};

}  // namespace corvel::store::mem
