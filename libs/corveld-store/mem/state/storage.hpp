// The stored state of the object-storage and file-storage deployments and the block-storage
// steps. Each field belongs to the operations that read or write it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "corveld-store/infra/certificates.hpp"
#include "corveld-store/mem/core/hash.hpp"
#include "corveld-store/mem/core/table.hpp"
#include "corveld-store/storage/dorvad_deployment.hpp"
#include "corveld-store/storage/dorvafs_deployment.hpp"
#include "corveld-store/storage/dorvafs_secrets.hpp"
#include "corveld-store/storage/peer_moves.hpp"

namespace corvel::store::mem {

/// Object-storage deployments by id, each name held by one.
struct DorvadDeployments : PagedTable<DorvadDeployment> {
  using Table::Table;
  Unique<std::string> dorvad_deployment_names{
      [](const DorvadDeployment& d) { return d.name; },
      [](const DorvadDeployment& d) { return dorvad_name_in_use(d); }};
  CORVEL_TABLE_INDEXES(dorvad_deployment_names)
};

/// File-storage deployments by id, each name held by one.
struct DorvafsDeployments : PagedTable<DorvafsDeployment> {
  using Table::Table;
  Unique<std::string> dorvafs_deployment_names{
      [](const DorvafsDeployment& d) { return d.name; },
      [](const DorvafsDeployment& d) { return dorvafs_deployment_exists(d); }};
  CORVEL_TABLE_INDEXES(dorvafs_deployment_names)
};

struct StorageArea {
  StorageArea() = default;
  explicit StorageArea(MapSeeds& seeds) : dorvad_deployments(seeds), dorvafs_deployments(seeds) {}

  DorvadDeployments dorvad_deployments;
  DorvafsDeployments dorvafs_deployments;
  /// The file-storage certificate authority, filled once; each stream's bundles by version (1,
  /// 2, ... with no gap) and its newest key, apart from its bundles.
  std::optional<FdbCaRecord> dorvafs_ca;
  std::map<DorvafsCertStream, std::map<uint64_t, CertificateBundle>> dorvafs_cert_bundles;
  std::map<DorvafsCertStream, Uuid> dorvafs_cert_newest_keys;

  /// The `seq` of the last appended peer move; 0 before the first.
  uint64_t peer_move_seq = 0;
  /// The kept peer moves, oldest first.
  std::vector<PeerMove> peer_moves;

  bool operator==(const StorageArea&) const = default;
  CORVEL_AREA_TABLES(dorvad_deployments, dorvafs_deployments)
};

}  // namespace corvel::store::mem
