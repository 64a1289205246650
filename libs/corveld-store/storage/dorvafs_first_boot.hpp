// The first-boot metadata of a file-storage deployment's master and storage zones: the keys that
// configure their services, their certificate streams with the streams' bootstrap tokens, and the
// script that imports and enables the services. A step of the script that fails marks the run as
// failed and the later steps still run. A storage zone learns only its own node key of the keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/secret.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-store/infra/zone_spec.hpp"
#include "corveld-store/storage/dorvafs_secrets.hpp"

namespace corvel::store {

inline constexpr uint16_t DORVAFS_MASTER_PORT = 7420;
inline constexpr uint16_t DORVAFS_CHUNKD_MASTER_PORT = 7421;
inline constexpr uint16_t DORVAFS_ADMIN_PORT = 7422;  ///< On loopback only.
inline constexpr uint16_t DORVAFS_REGISTRY_PORT = 7423;
inline constexpr uint16_t DORVAFS_STORAGE_PORT = 7430;
inline constexpr uint16_t DORVAFS_CHUNKD_CLIENT_PORT = 7431;
inline constexpr uint16_t DORVAFS_CHUNKD_PEER_PORT = 7432;

struct DorvafsCertsFetch {
  std::vector<std::string> fetch_urls;
  std::string anchors;  ///< PEM; may be empty.
};

/// A stream the zone's certificate agent follows, and the stream's bootstrap token.
struct DorvafsCertEntry {
  DorvafsCertStream stream;
  Secret token;
};

struct DorvafsMasterBoot {
  const DorvafsClusterSecrets& secrets;
  std::string fdb_cluster_description;
  Secret fdb_cluster_secret;
  std::string fdb_cluster_peers;
  const DorvafsCertsFetch& certs;
  Secret master_token;
  Uuid zone_uuid;
  uint64_t node_id = 0;
  std::optional<Secret> gateway_token;  ///< The zone also holds the gateway certificate.
};

struct DorvafsChunkd {
  std::vector<std::string> labels;
  Secret token;
};

struct DorvafsStorageBoot {
  std::string advertise_ip;
  std::vector<std::string> masters;  ///< Addresses, without a port.
  std::string master_server_name;
  const DorvafsClusterSecrets& secrets;
  const DorvafsCertsFetch& certs;
  Secret storage_token;
  Uuid zone_uuid;
  std::optional<DorvafsChunkd> chunkd;  ///< The zone also runs a chunk daemon.
  uint16_t region = 0;
};

/// The fetch URLs, the anchors when there are any, and each stream's key and token.
void insert_certs(ZoneMetadata& metadata, const DorvafsCertsFetch& certs,
                  const std::vector<DorvafsCertEntry>& streams);

ZoneMetadata dorvafs_master_first_boot_metadata(const DorvafsMasterBoot& boot);
ZoneMetadata dorvafs_storage_first_boot_metadata(const DorvafsStorageBoot& boot);

}  // namespace corvel::store
