/*
 * Checks the metadata that a DorvaFS zone receives for its first boot: the settings and secrets
 * stored under "corvel:" keys, and the shell script under "user-script". One function builds it
 * for a master zone, another for a storage zone, which may also carry a chunkd. The tests look at
 * both what is present and what must stay out, such as cluster keys in a plain storage zone. The
 * last test runs the generated script in a real shell with the service commands replaced.
 */
#include "corveld-store/storage/dorvafs_first_boot.hpp"

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"

namespace corvel::store {
namespace {

// ZONE and OTHER differ in their first digit alone, which is enough to show that a value depends
// on the zone.
const Uuid ZONE = Uuid::parse("6f1c0b9e-1b2d-4c3e-9f4a-5b6c7d8e9fa0").take();
const Uuid OTHER = Uuid::parse("7f1c0b9e-1b2d-4c3e-9f4a-5b6c7d8e9fa0").take();

// Keys come back in the order the metadata iterates. The expected list further down is
// alphabetical, so that comparison also depends on this order.
std::vector<std::string> keys_of(const ZoneMetadata& metadata) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : metadata) keys.push_back(key);
  return keys;
}

TEST(DorvafsFirstBoot, MasterZone) {
  const auto secrets = DorvafsClusterSecrets::generate();
  const DorvafsCertsFetch certs{.fetch_urls = {"https://a/certs", "https://b/certs"}};
  // No gateway token and no anchors are given, so this first case shows the metadata without
  // either of them.
  DorvafsMasterBoot boot{.secrets = secrets,
                         .fdb_cluster_description = "corvel",
                         .fdb_cluster_secret = Secret("fdb-secret"),
                         .fdb_cluster_peers = "10.0.0.1:4500",
                         .certs = certs,
                         .master_token = Secret("master-token"),
                         .zone_uuid = ZONE,
                         .node_id = 2};
  auto metadata = dorvafs_master_first_boot_metadata(boot);
  // Counted before the lookups below, since [] on a standard map would add an absent key and
  // change the size.
  EXPECT_EQ(metadata.size(), 18u);
  EXPECT_EQ(metadata["corvel:dorvafs_node_id"], "2");
  // The admin port listens on loopback alone, while the registry port listens on all addresses, as
  // storage zones connect to it from outside.
  EXPECT_EQ(metadata["corvel:dorvafs_admin_listen"], "127.0.0.1:7422");
  EXPECT_EQ(metadata["corvel:dorvafs_registry_listen"], "0.0.0.0:7423");
  EXPECT_EQ(metadata["corvel:dorvafs_fs_root_key"], secrets.fs_root_key.to_hex());
  EXPECT_EQ(metadata["corvel:dorvafs_certs_fetch_urls"], "https://a/certs,https://b/certs");
  // The stream name is the role followed by the zone UUID, so two zones of the same role never
  // share a stream.
  EXPECT_EQ(metadata["corvel:dorvafs_certs_master_stream"], "dorvafs-master:" + ZONE.to_string());
  EXPECT_EQ(metadata["corvel:dorvafs_certs_master_token"], "master-token");
  EXPECT_FALSE(metadata.contains("corvel:dorvafs_certs_anchors"));
  // Compared in full because the order matters: each service is imported before it is enabled. A
  // failed DorvaFS step sets rc and the script goes on. The single quotes delay $rc until the EXIT
  // trap runs, so the final value is used. The corvel-certs steps inside the if do not touch rc.
  EXPECT_EQ(metadata["user-script"],
            "#!/bin/sh\n"
            "rc=0\n"
            "trap 'exit $rc' EXIT\n"
            "svccfg import /opt/corvel/dorvafs/smf/corvel-dorvafs-certs.xml || rc=1\n"
            "svccfg import /opt/corvel/dorvafs/smf/corvel-dorvafs-master.xml || rc=1\n"
            "svcadm enable site/corvel-dorvafs-certs:master site/corvel-dorvafs-master || rc=1\n"
            "if kiplo-get corvel:certs_fetch_urls >/dev/null 2>&1; then\n"
            "svccfg import /opt/corvel/certs/smf/corvel-certs.xml\n"
            "svcadm enable site/corvel-certs\n"
            "fi\n");
  for (const auto& [key, value] : metadata) {
    // The database secret in this test contains the word "secret", so finding that word under
    // another key would mean it had been copied there. The two keys meant to hold a secret are
    // skipped.
    if (key != "corvel:fdb_cluster_secret" && key != "corvel:dorvafs_certs_master_token") {
      EXPECT_EQ(value.find("secret"), std::string::npos) << key;
    }
  }

  boot.gateway_token = Secret("gateway-token");
  const DorvafsCertsFetch anchored{.anchors = "-----BEGIN CERTIFICATE-----\n"};
  // Uses anchors in place of fetch URLs and adds a gateway token, which brings in the gateway
  // stream, its token and one more certs instance in the script.
  DorvafsMasterBoot with_gateway{.secrets = secrets,
                                 .certs = anchored,
                                 .master_token = Secret("m"),
                                 .zone_uuid = ZONE,
                                 .gateway_token = Secret("gateway-token")};
  metadata = dorvafs_master_first_boot_metadata(with_gateway);
  EXPECT_EQ(metadata["corvel:dorvafs_certs_gateway_stream"], "dorvafs-gateway:" + ZONE.to_string());
  EXPECT_EQ(metadata["corvel:dorvafs_certs_gateway_token"], "gateway-token");
  EXPECT_EQ(metadata["corvel:dorvafs_certs_fetch_urls"], "");
  EXPECT_TRUE(metadata.contains("corvel:dorvafs_certs_anchors"));
  EXPECT_NE(
      metadata["user-script"].find("svcadm enable site/corvel-dorvafs-certs:gateway || rc=1\n"),
      std::string::npos);
}

TEST(DorvafsFirstBoot, StorageZone) {
  const auto secrets = DorvafsClusterSecrets::generate();
  const DorvafsCertsFetch certs{.fetch_urls = {"https://a/certs"}};
  // The zone and the chunkd are the sole inputs that vary, so a difference between two results
  // comes from one of them.
  auto boot = [&](const Uuid& zone, std::optional<DorvafsChunkd> chunkd) {
    return dorvafs_storage_first_boot_metadata({.advertise_ip = "10.2.0.10",
                                                .masters = {"10.2.0.1", "10.2.0.2"},
                                                .master_server_name = "masters.fs",
                                                .secrets = secrets,
                                                .certs = certs,
                                                .storage_token = Secret("storage-token"),
                                                .zone_uuid = zone,
                                                .chunkd = std::move(chunkd),
                                                .region = 3});
  };
  auto plain = boot(ZONE, std::nullopt);
  // The whole key set is compared, so a key added by mistake fails here. The zone gets the id of
  // the filesystem root key, not the key itself.
  EXPECT_EQ(
      keys_of(plain),
      (std::vector<std::string>{
          "corvel:dorvafs_advertise_ip", "corvel:dorvafs_certs_fetch_urls",
          "corvel:dorvafs_certs_storage_daemon_stream", "corvel:dorvafs_certs_storage_daemon_token",
          "corvel:dorvafs_fs_root_key_id", "corvel:dorvafs_master_server_name",
          "corvel:dorvafs_node_key", "corvel:dorvafs_region", "corvel:dorvafs_registry_masters",
          "corvel:dorvafs_storage_listen", "user-script"}));
  EXPECT_EQ(plain["corvel:dorvafs_registry_masters"], "10.2.0.1:7423,10.2.0.2:7423");
  EXPECT_EQ(plain["corvel:dorvafs_certs_storage_daemon_stream"],
            "dorvafs-storage-daemon:" + ZONE.to_string());
  // The node key is computed from the cluster secrets and the zone UUID, so each storage zone can
  // hold its own without receiving the cluster keys.
  EXPECT_EQ(plain["corvel:dorvafs_node_key"], secrets.node_key(ZONE).to_hex());
  EXPECT_NE(boot(OTHER, std::nullopt)["corvel:dorvafs_node_key"], plain["corvel:dorvafs_node_key"]);
  for (const auto& [key, value] : plain) {
    // Values are searched rather than key names, so a cluster key would be noticed under whatever
    // name it appeared.
    for (const auto* k : {&secrets.fs_root_key, &secrets.chunk_access_key,
                          &secrets.mount_cap_token_key, &secrets.admin_cap_token_key}) {
      EXPECT_EQ(value.find(k->to_hex()), std::string::npos) << key;
    }
  }

  auto chunkd = boot(ZONE, DorvafsChunkd{.labels = {"rack=r1", "disk=ssd"}, .token = Secret("c")});
  // Seven entries more than the 11 of the plain zone. The chunkd reaches the same masters on port
  // 7421 instead of 7423, and now the chunk access key is handed over as well.
  EXPECT_EQ(chunkd.size(), 18u);
  EXPECT_EQ(chunkd["corvel:dorvafs_chunkd_masters"], "10.2.0.1:7421,10.2.0.2:7421");
  EXPECT_EQ(chunkd["corvel:dorvafs_labels"], "rack=r1,disk=ssd");
  EXPECT_EQ(chunkd["corvel:dorvafs_chunk_access_key"], secrets.chunk_access_key.to_hex());
  EXPECT_EQ(chunkd["corvel:dorvafs_certs_chunkd_stream"], "dorvafs-chunkd:" + ZONE.to_string());
  EXPECT_TRUE(chunkd["user-script"].ends_with(
      "svcadm enable site/corvel-dorvafs-certs:storage-daemon site/corvel-dorvafs-storage || rc=1\n"
      "svccfg import /opt/corvel/dorvafs/smf/corvel-dorvafs-chunkd.xml || rc=1\n"
      "svcadm enable site/corvel-dorvafs-certs:chunkd site/corvel-dorvafs-chunkd || rc=1\n"));

  // Without masters the joined lists are empty text, with no stray port or comma.
  auto nobody = dorvafs_storage_first_boot_metadata(
      {.secrets = secrets, .certs = certs, .zone_uuid = ZONE, .chunkd = DorvafsChunkd{}});
  EXPECT_EQ(nobody["corvel:dorvafs_registry_masters"], "");
  EXPECT_EQ(nobody["corvel:dorvafs_chunkd_masters"], "");
}

// The script keeps going past a failed step and exits 1; 0 when every step succeeded.
TEST(DorvafsFirstBoot, ScriptStatusIsThatOfItsSteps) {
  const auto secrets = DorvafsClusterSecrets::generate();
  const DorvafsCertsFetch certs;
  // auto copies the script out of the temporary metadata, which is gone at the end of this
  // statement.
  auto script = dorvafs_storage_first_boot_metadata(
      {.secrets = secrets, .certs = certs, .zone_uuid = ZONE})["user-script"];
  for (const auto& [svccfg, status] : {std::pair{"false", 1}, {"true", 0}}) {
    // Shell functions take precedence over commands on the PATH, so no real service is touched.
    // The doubled braces are how fmt writes a single one, and the substr cuts off the "#!" line.
    const auto body = fmt::format("svccfg() {{ {}; }}\nsvcadm() {{ echo ran; }}\n{}", svccfg,
                                  script.substr(script.find('\n') + 1));
    auto run = run_process({.argv = {"/bin/sh", "-c", body}, .timeout = 60s});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status.code, status);
    // The text is printed by the replaced svcadm. It must appear even when svccfg fails, which
    // shows that the script went on to the next step while still ending with status 1.
    EXPECT_EQ(run->out, "ran\n");
  }
}

}  // namespace
}  // namespace corvel::store
