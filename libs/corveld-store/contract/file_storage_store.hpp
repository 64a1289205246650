// The file-storage deployments, their certificate authority and the certificate streams of their
// nodes. A deployment's record is built and checked by its caller and changed only by its own
// `apply`; it leaves the store by a delete while it never came up, or by the retirement that its
// destroying operation asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/contract/page.hpp"
#include "corveld-store/infra/certificates.hpp"
#include "corveld-store/services/filesystem.hpp"
#include "corveld-store/services/filesystem_attachment.hpp"
#include "corveld-store/services/nas_gateway.hpp"
#include "corveld-store/storage/dorvafs_deployment.hpp"
#include "corveld-store/storage/dorvafs_secrets.hpp"

namespace corvel::store {

class FileStorageStore {
 public:
  virtual ~FileStorageStore();

  /// Stored as given; refused when its name or id is held.
  virtual Result<DorvafsDeployment> create_dorvafs_deployment(DorvafsDeployment deployment) = 0;
  virtual Result<DorvafsDeployment> get_dorvafs_deployment(const Uuid& id) = 0;
  virtual Result<std::optional<DorvafsDeployment>> get_dorvafs_deployment_by_name(
      std::string_view name) = 0;
  /// By id.
  virtual Result<std::vector<DorvafsDeployment>> list_dorvafs_deployments() = 0;
  virtual Result<DorvafsDeployment> update_dorvafs_deployment(const Uuid& id,
                                                              DorvafsDeploymentChange change,
                                                              Time now) = 0;
  /// Only while planned or failed; an id that is not stored is a success.
  virtual Result<> delete_dorvafs_deployment(const Uuid& id) = 0;
  /// By the operation that destroys it; true when it was the last deployment, which clears the
  /// file-storage keyspace (`MemStore::dorvafs_keyspace_clears` counts them). An id that is not
  /// stored answers false.
  virtual Result<bool> retire_dorvafs_deployment(const Uuid& id, const Uuid& operation_id) = 0;

  virtual Result<std::optional<FdbCaRecord>> get_dorvafs_ca() = 0;
  /// The first candidate becomes the authority for good; every caller gets that one back.
  virtual Result<FdbCaRecord> get_or_create_dorvafs_ca(FdbCaRecord candidate) = 0;

  /// The stream's next version, from 1.
  virtual Result<CertificateBundle> put_dorvafs_cert_bundle(DorvafsCertStream stream,
                                                            NewCertificateBundle bundle) = 0;
  virtual Result<std::optional<CertificateBundle>> get_latest_dorvafs_cert_bundle(
      const DorvafsCertStream& stream) = 0;
  virtual Result<> set_dorvafs_cert_newest_key(DorvafsCertStream stream, const Uuid& key_id) = 0;
  virtual Result<std::optional<Uuid>> get_dorvafs_cert_newest_key(
      const DorvafsCertStream& stream) = 0;

  // Filesystems, counted in their tenant's and project's usage from create to delete.
  /// Stored as given, on an active deployment, under a name free in its project and within the
  /// limits.
  virtual Result<Filesystem> create_filesystem(Filesystem filesystem) = 0;
  /// The record's own change; a growth is admitted under the limits, entering deletion is
  /// refused while an attachment names it (but for a purge), and the metering ledger follows.
  virtual Result<Filesystem> update_filesystem(const Uuid& id, FilesystemChange change,
                                               Time now) = 0;
  /// Only once its deletion has begun; the ledger is closed and kept. An id that is not stored
  /// is a success.
  virtual Result<> delete_filesystem(const Uuid& id) = 0;
  virtual Result<Filesystem> get_filesystem(const Uuid& id) = 0;
  /// By id.
  virtual Result<std::vector<Filesystem>> list_filesystems() = 0;
  virtual Result<Page<Filesystem>> list_filesystems_page(std::optional<Uuid> after,
                                                         uint64_t limit) = 0;
  /// By id.
  virtual Result<std::vector<Filesystem>> list_project_filesystems(const Uuid& project_id) = 0;

  // Attachments of filesystems to instances, as their callers build them.
  /// Stored as given, on an available filesystem that does not yet reach this instance, under an
  /// id that no attachment holds, and within the most a filesystem may have.
  virtual Result<FilesystemAttachment> create_filesystem_attachment(
      FilesystemAttachment attachment) = 0;
  virtual Result<FilesystemAttachment> get_filesystem_attachment(const Uuid& id) = 0;
  /// The filesystem's, by id.
  virtual Result<std::vector<FilesystemAttachment>> list_filesystem_attachments(
      const Uuid& filesystem_id) = 0;
  /// The instance's, by id, whatever their state.
  virtual Result<std::vector<FilesystemAttachment>> list_instance_filesystem_attachments(
      const Uuid& instance_id) = 0;
  /// The record's own change.
  virtual Result<FilesystemAttachment> update_filesystem_attachment(
      const Uuid& id, FilesystemAttachmentChange change, Time now) = 0;
  /// Whatever its state; an id that is not stored is a success.
  virtual Result<> delete_filesystem_attachment(const Uuid& id) = 0;
  /// Admits the client of an attachment that `operation_id` is attaching on the NAS gateway set
  /// of its VPC (the lowest id when there are several), and answers the set.
  virtual Result<NasGatewaySet> grant_filesystem_attachment(const Uuid& attachment_id,
                                                            const Uuid& operation_id, Time now) = 0;
};

}  // namespace corvel::store
