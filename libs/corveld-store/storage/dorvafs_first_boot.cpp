/*
 * Builds the metadata map that a new master or storage zone reads at its first boot. Both builders
 * take the same path: fixed service settings go in first, then a shell script grows line by line
 * in the order it will run, and last `insert_certs` writes one key and token pair for each
 * certificate stream. An optional role, gateway on a master or chunk daemon on a storage node, has
 * to add to the script and to the stream list together. Nothing is kept between calls.
 */
#include "corveld-store/storage/dorvafs_first_boot.hpp"

#include <fmt/format.h>

#include "corveld-store/infra/first_boot.hpp"

namespace corvel::store {
namespace {

// Each step ends in `|| rc=1`, so a failed import followed by a good enable still exits 1. The
// single quotes in the trap delay `$rc` until exit; expanded at once, it would stay 0. The
// certificate manifest is imported here because both scripts enable instances of it.
constexpr std::string_view SCRIPT_HEAD =
    "#!/bin/sh\n"
    "rc=0\n"
    "trap 'exit $rc' EXIT\n"
    "svccfg import /opt/corvel/dorvafs/smf/corvel-dorvafs-certs.xml || rc=1\n";

std::string listen_on_all(uint16_t port) {
  return fmt::format("0.0.0.0:{}", port);
}

std::string at_port(const std::vector<std::string>& hosts, uint16_t port) {
  std::string list;
  for (const auto& host : hosts) {
    if (!list.empty()) list += ',';
    list += fmt::format("{}:{}", host, port);
  }
  return list;
}

// Items are not escaped, so one with a comma would read as two. Labels that pass `check_label`
// cannot hold a comma.
std::string joined(const std::vector<std::string>& items) {
  return fmt::format("{}", fmt::join(items, ","));
}

}  // namespace

// The keys are named by role alone, so two entries of one role would leave only the later one;
// both builders pass at most one entry for each role.
void insert_certs(ZoneMetadata& metadata, const DorvafsCertsFetch& certs,
                  const std::vector<DorvafsCertEntry>& streams) {
  metadata.insert_or_assign("corvel:dorvafs_certs_fetch_urls", joined(certs.fetch_urls));
  if (!certs.anchors.empty())
    metadata.insert_or_assign("corvel:dorvafs_certs_anchors", certs.anchors);
  for (const auto& [stream, token] : streams) {
    const auto role = metadata_name(stream.role);
    metadata.insert_or_assign(fmt::format("corvel:dorvafs_certs_{}_stream", role), stream.key());
    metadata.insert_or_assign(fmt::format("corvel:dorvafs_certs_{}_token", role), token.expose());
  }
}

ZoneMetadata dorvafs_master_first_boot_metadata(const DorvafsMasterBoot& boot) {
  const auto& s = boot.secrets;
  ZoneMetadata metadata{
      {"corvel:dorvafs_node_id", std::to_string(boot.node_id)},
      {"corvel:dorvafs_listen", listen_on_all(DORVAFS_MASTER_PORT)},
      {"corvel:dorvafs_chunkd_listen", listen_on_all(DORVAFS_CHUNKD_MASTER_PORT)},
      {"corvel:dorvafs_admin_listen", fmt::format("127.0.0.1:{}", DORVAFS_ADMIN_PORT)},
      {"corvel:dorvafs_registry_listen", listen_on_all(DORVAFS_REGISTRY_PORT)},
      {"corvel:dorvafs_mount_cap_token_key", s.mount_cap_token_key.to_hex()},
      {"corvel:dorvafs_mount_issuer_key_id", s.mount_issuer_key_id},
      {"corvel:dorvafs_admin_cap_token_key", s.admin_cap_token_key.to_hex()},
      {"corvel:dorvafs_chunk_access_key", s.chunk_access_key.to_hex()},
      {"corvel:dorvafs_fs_root_key", s.fs_root_key.to_hex()},
      {"corvel:dorvafs_fs_root_key_id", s.fs_root_key_id},
      {"corvel:fdb_cluster_description", boot.fdb_cluster_description},
      {"corvel:fdb_cluster_secret", boot.fdb_cluster_secret.expose()},
      {"corvel:fdb_cluster_peers", boot.fdb_cluster_peers},
  };

  std::string script(SCRIPT_HEAD);
  script += "svccfg import /opt/corvel/dorvafs/smf/corvel-dorvafs-master.xml || rc=1\n";
  script += "svcadm enable site/corvel-dorvafs-certs:master site/corvel-dorvafs-master || rc=1\n";
  // The same test decides below whether the gateway stream is added. Keep the two in step, or the
  // instance is enabled without its stream key and token.
  if (boot.gateway_token) script += "svcadm enable site/corvel-dorvafs-certs:gateway || rc=1\n";
  script += CERTS_FETCH_BLOCK;
  metadata.insert_or_assign("user-script", std::move(script));

  std::vector<DorvafsCertEntry> streams{
      {{DorvafsCertRole::Master, boot.zone_uuid}, boot.master_token}};
  if (boot.gateway_token) {
    streams.push_back({{DorvafsCertRole::Gateway, boot.zone_uuid}, *boot.gateway_token});
  }
  insert_certs(metadata, boot.certs, streams);
  return metadata;
}

ZoneMetadata dorvafs_storage_first_boot_metadata(const DorvafsStorageBoot& boot) {
  auto node_key = boot.secrets.node_key(boot.zone_uuid);
  ZoneMetadata metadata{
      {"corvel:dorvafs_region", std::to_string(boot.region)},
      {"corvel:dorvafs_advertise_ip", boot.advertise_ip},
      {"corvel:dorvafs_storage_listen", listen_on_all(DORVAFS_STORAGE_PORT)},
      {"corvel:dorvafs_registry_masters", at_port(boot.masters, DORVAFS_REGISTRY_PORT)},
      {"corvel:dorvafs_master_server_name", boot.master_server_name},
      {"corvel:dorvafs_node_key", node_key.to_hex()},
      {"corvel:dorvafs_fs_root_key_id", boot.secrets.fs_root_key_id},
  };
  // The wipe has to follow the map's construction, which takes the hex text from this local copy.
  node_key.zeroize();

  std::string script(SCRIPT_HEAD);
  script += "svccfg import /opt/corvel/dorvafs/smf/corvel-dorvafs-storage.xml || rc=1\n";
  script +=
      "svcadm enable site/corvel-dorvafs-certs:storage-daemon site/corvel-dorvafs-storage || "
      "rc=1\n";
  std::vector<DorvafsCertEntry> streams{
      {{DorvafsCertRole::StorageDaemon, boot.zone_uuid}, boot.storage_token}};

  if (boot.chunkd) {
    metadata.insert_or_assign("corvel:dorvafs_chunkd_client_listen",
                              listen_on_all(DORVAFS_CHUNKD_CLIENT_PORT));
    metadata.insert_or_assign("corvel:dorvafs_chunkd_peer_listen",
                              listen_on_all(DORVAFS_CHUNKD_PEER_PORT));
    // The same masters as in the registry list, but on port 7421, where a master's
    // `corvel:dorvafs_chunkd_listen` binds.
    metadata.insert_or_assign("corvel:dorvafs_chunkd_masters",
                              at_port(boot.masters, DORVAFS_CHUNKD_MASTER_PORT));
    // Labels are written as given; a host label is present only if the caller put it in.
    metadata.insert_or_assign("corvel:dorvafs_labels", joined(boot.chunkd->labels));
    metadata.insert_or_assign("corvel:dorvafs_chunk_access_key",
                              boot.secrets.chunk_access_key.to_hex());
    streams.push_back({{DorvafsCertRole::Chunkd, boot.zone_uuid}, boot.chunkd->token});
    script += "svccfg import /opt/corvel/dorvafs/smf/corvel-dorvafs-chunkd.xml || rc=1\n";
    script += "svcadm enable site/corvel-dorvafs-certs:chunkd site/corvel-dorvafs-chunkd || rc=1\n";
  }
  // The move empties `script`, so the chunk daemon's lines have to be appended before this.
  metadata.insert_or_assign("user-script", std::move(script));
  insert_certs(metadata, boot.certs, streams);
  return metadata;
}

}  // namespace corvel::store
