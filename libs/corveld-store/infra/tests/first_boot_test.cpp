/*
 * Checks the metadata maps that configure zones at first boot: a `user-script` entry holding the
 * shell script, next to `corvel:` keys holding the settings. Each builder turns a typed input into
 * such a map, and the certificate builder extends a map made by another. Many checks pin the
 * number of entries or the script length, so a key or script line that is added or lost shows up
 * even when no check names it.
 */
#include "corveld-store/infra/first_boot.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

// at() throws when there is no script, so a map without one fails the test. The reference points
// into the map and is valid only as long as that entry lives.
const std::string& script_of(const ZoneMetadata& metadata) {
  return metadata.at("user-script");
}

TEST(FirstBoot, CertsBlockFollowsTheZonesOwnScript) {
  auto empty = with_certs_first_boot({}, {.token = Secret("t"), .fetch_urls = {}, .zone = ""});
  // With no script to extend, a header is put first: 17 characters for the shebang and `set -e`
  // lines plus 147 for the certificate block make 164.
  EXPECT_EQ(script_of(empty).size(), 164u);
  EXPECT_TRUE(script_of(empty).starts_with("#!/bin/sh\nset -e\nif kiplo-get"));
  EXPECT_EQ(empty.size(), 4u);
  // An empty URL list is still written, as an empty string, whereas the optional settings below
  // get no key at all when they are not given.
  EXPECT_EQ(empty.at("corvel:certs_fetch_urls"), "");
  EXPECT_FALSE(empty.contains("corvel:certs_anchors") || empty.contains("corvel:certs_owner") ||
               empty.contains("corvel:certs_restart_fmris"));

  auto portal = portal_first_boot_metadata({.client_secret = Secret("s")});
  // A stale token is planted in the base map to show that the new one replaces it rather than
  // being ignored as a duplicate.
  portal["corvel:certs_token"] = "old";
  auto with_certs = with_certs_first_boot(
      portal, {.token = Secret("new"),
               .fetch_urls = {"https://a", "https://b"},
               .zone = "dc.example",
               .anchors = "PEM",
               .restart_fmris = {"svc:/site/corvel-portal:default", "svc:/x:default"},
               .owner = ""});
  EXPECT_EQ(with_certs.at("corvel:certs_token"), "new");
  EXPECT_EQ(with_certs.at("corvel:certs_fetch_urls"), "https://a,https://b");
  EXPECT_EQ(with_certs.at("corvel:certs_restart_fmris"),
            "svc:/site/corvel-portal:default,svc:/x:default");
  // An owner that is given but empty is written, unlike one that is not given.
  EXPECT_EQ(with_certs.at("corvel:certs_owner"), "");
  EXPECT_EQ(with_certs.at("corvel:certs_anchors"), "PEM");
  // The block goes after the zone's own script with no second shebang. Its kiplo-get call is the
  // condition of an `if`, so under `set -e` a failure there skips the block without ending the
  // script.
  EXPECT_EQ(script_of(with_certs),
            script_of(portal) +
                "if kiplo-get corvel:certs_fetch_urls >/dev/null 2>&1; then\n"
                "svccfg import /opt/corvel/certs/smf/corvel-certs.xml\n"
                "svcadm enable site/corvel-certs\nfi\n");
  // Every other key of the base map must come through unchanged; the script and the certificate
  // keys are skipped because they are expected to differ.
  for (const auto& [key, value] : portal) {
    if (!key.starts_with("corvel:certs_") && key != "user-script") {
      EXPECT_EQ(with_certs.at(key), value) << key;
    }
  }
}

TEST(FirstBoot, FoundationDbZones) {
  const Secret secret("s3");
  auto off = fdb_first_boot_metadata("10.0.0.2", secret, "10.0.0.2:4500", FdbTlsMode::Off);
  EXPECT_EQ(off.size(), 4u);
  EXPECT_EQ(script_of(off).size(), 92u);
  // Unlike the certificate script, this one runs without `set -e`, so a failing command does not
  // by itself stop the ones after it.
  EXPECT_FALSE(script_of(off).contains("set -e"));
  EXPECT_EQ(fdb_first_boot_metadata("a", secret, "b", FdbTlsMode::Mixed).at("corvel:fdb_tls"),
            "mixed");
  EXPECT_EQ(
      fdb_first_boot_metadata("a", secret, "b", FdbTlsMode::Only).at(std::string(FDB_TLS_KEY)),
      "only");

  auto genesis = fdb_genesis_first_boot_metadata("10.0.0.2", secret, "10.0.0.2:4500");
  // The genesis map must equal the ordinary one plus this single flag. `off` is changed here, so
  // the checks on its size have to come before.
  off.emplace("corvel:fdb_genesis", "true");
  EXPECT_EQ(genesis, off);
}

TEST(FirstBoot, NatZoneCarriesItsConfigurationAsWritten) {
  nat::NatZoneConfig config{.schema_version = 1, .internal_interface = "net0"};
  auto metadata = nat_first_boot_metadata(config);
  ASSERT_TRUE(metadata) << metadata.error().message();
  EXPECT_EQ(metadata->size(), 2u);
  // The zone gets the same text that nat::to_json gives for the config, so the two writers must
  // not drift apart.
  EXPECT_EQ(metadata->at("corvel:nat_config"), nat::to_json(config).take());
  EXPECT_EQ(script_of(*metadata).size(), 253u);
}

// The padded secret is deliberate: a later test expects " s " back with its spaces, so values must
// not be trimmed.
CorveldFirstBoot corveld_input(DuzazadovIssuer issuer, std::string console_url) {
  return {.issuer = std::move(issuer),
          .fdb_cluster_secret = Secret(""),
          .fdb_cluster_peers = "",
          .duzazadov_admin_client_secret = Secret(" s "),
          .admin_public_url = std::move(console_url)};
}

TEST(FirstBoot, CorveldZoneTurnsTheFrontDoorOnForAnotherIssuerName) {
  using Https = DuzazadovIssuer::Https;
  struct Case {
    std::string issuer_host, console_url;
    size_t entries;
    std::string api_names;
  };
  // The front door depends on the console URL having a host that differs from the issuer host.
  // Equal hosts, a URL without a scheme and an empty URL all leave 17 entries. The comparison
  // respects case, so "Login.DC.example" differs from "login.dc.example". The name taken from the
  // URL loses its port and path, and the IPv6 row shows it in lower case with its brackets kept.
  const Case cases[] = {
      {"admin.dc.example", "https://admin.dc.example/", 17, ""},
      {"192.0.2.10", "https://198.51.100.7:9443/console", 20, "198.51.100.7"},
      {"Login.DC.example", "https://login.dc.example", 20, "login.dc.example"},
      {"login", "admin.dc.example", 17, ""},
      {"login", "", 17, ""},
      {"login", "https://[2001:DB8::1]:9443/", 20, "[2001:db8::1]"},
  };
  for (const auto& c : cases) {
    auto metadata =
        corveld_first_boot_metadata(corveld_input({Https{c.issuer_host}}, c.console_url));
    EXPECT_EQ(metadata.size(), c.entries) << c.console_url;
    EXPECT_FALSE(metadata.contains("corvel:duzazadov_allow_insecure_issuer"));
    EXPECT_EQ(metadata.at("corvel:duzazadov_bind_address"), "127.0.0.1:8090");
    // The three keys checked here account for the step from 17 to 20 entries.
    if (c.entries == 20) {
      EXPECT_EQ(metadata.at("corvel:front_door"), "on");
      EXPECT_EQ(metadata.at("corvel:corveld_api_names"), c.api_names);
      // The forward keeps the issuer host in its original case and points at the loopback address
      // the issuer binds to.
      EXPECT_EQ(metadata.at("corvel:corveld_front_door_forwards"),
                c.issuer_host + "=127.0.0.1:8090");
    }
  }
}

TEST(FirstBoot, CorveldZoneWithAnInsecureIssuerAndMulticastDns) {
  auto input = corveld_input({DuzazadovIssuer::Insecure{"http://10.0.0.9:8090"}}, "https://other");
  auto metadata = corveld_first_boot_metadata(input);
  // One entry more than the plain 17, matched by the insecure flag. The console host differs from
  // the issuer here too, yet the three front door entries are not added.
  EXPECT_EQ(metadata.size(), 18u);
  // With an insecure issuer the service listens on all interfaces, where an Https issuer stays on
  // loopback.
  EXPECT_EQ(metadata.at("corvel:duzazadov_bind_address"), "0.0.0.0:8090");
  EXPECT_EQ(metadata.at("corvel:duzazadov_issuer_url"), "http://10.0.0.9:8090");
  EXPECT_EQ(metadata.at("corvel:duzazadov_allow_insecure_issuer"), "1");
  EXPECT_EQ(metadata.at("corvel:duzazadov_admin_client_secret"), " s ");
  EXPECT_EQ(std::ranges::count(script_of(metadata), '\n'), 8);

  input.enable_mdns = true;
  metadata = corveld_first_boot_metadata(input);
  // The reference is taken after the map is assigned again, since one taken earlier could be left
  // dangling.
  const auto& script = script_of(metadata);
  EXPECT_EQ(std::ranges::count(script, '\n'), 10);
  EXPECT_TRUE(script.ends_with("svcadm enable network/dns/multicast\n"));
}

TEST(FirstBoot, EdgeZonesCountTheirEntries) {
  PortalFirstBoot portal;
  EXPECT_EQ(portal_first_boot_metadata(portal).size(), 12u);
  portal.terminate_tls = true;
  // Setting the optional to an empty string makes it present, so its key is written with an empty
  // value.
  portal.public_silo_id = "";
  portal.trusted_proxies = {"10.0.0.1", "10.0.0.2"};
  auto metadata = portal_first_boot_metadata(portal);
  EXPECT_EQ(metadata.at("corvel:portal_tls_bind_address"), "0.0.0.0:443");
  EXPECT_EQ(metadata.at("corvel:portal_public_silo_id"), "");
  EXPECT_EQ(metadata.at("corvel:portal_trusted_proxies"), "10.0.0.1,10.0.0.2");
  EXPECT_EQ(metadata.at("corvel:portal_port"), "8088");

  DnsedgeFirstBoot dnsedge;
  EXPECT_EQ(dnsedge_first_boot_metadata(dnsedge).size(), 6u);
  dnsedge.corveld_addresses = {"10.0.0.3"};
  EXPECT_EQ(dnsedge_first_boot_metadata(dnsedge).at("corvel:dnsedge_corveld_addresses"),
            "10.0.0.3");

  NotifydFirstBoot notifyd{.delivery = {NotifydDelivery::SendGrid{}}};
  metadata = notifyd_first_boot_metadata(notifyd);
  EXPECT_EQ(metadata.size(), 10u);
  EXPECT_EQ(metadata.at("corvel:notifyd_delivery_mode"), "sendgrid");
  EXPECT_EQ(metadata.at("corvel:notifyd_bind_port"), "8092");
  // This delivery carries two values of its own, which fits the rise from 10 entries to 12.
  notifyd.delivery = {NotifydDelivery::Mailgun{"mg.example", "eu"}};
  EXPECT_EQ(notifyd_first_boot_metadata(notifyd).size(), 12u);
}

TEST(FirstBoot, BooterDorvadAndClickhouse) {
  BooterFirstBoot booter{.resolvers = {"10.0.0.1", "10.0.0.2", "10.0.0.3"}};
  auto metadata = booter_first_boot_metadata(booter);
  EXPECT_EQ(metadata.size(), 6u);
  EXPECT_EQ(metadata.at("corvel:booter_resolvers"), "10.0.0.1,10.0.0.2,10.0.0.3");
  EXPECT_EQ(script_of(metadata),
            "#!/bin/sh\nset -e\nsvccfg import /opt/corvel-booter/smf/corvel-booter.xml\n"
            "svcadm enable -s site/corvel-booter\n");
  booter.kesh = BooterKeshAgent{};
  EXPECT_EQ(booter_first_boot_metadata(booter).size(), 10u);
  // Empty strings still count as given. These three fields and the gateway add four entries to the
  // ten above, which makes 14.
  booter.kesh->channel_url = booter.kesh->channel = booter.kesh->channel_pubkey = "";
  booter.gateway = "10.0.0.1";
  EXPECT_EQ(booter_first_boot_metadata(booter).size(), 14u);

  // The largest 64-bit value shows that the id is written in full as unsigned decimal; going
  // through a signed or floating type would change its digits.
  DorvadFirstBoot dorvad{.node_id = UINT64_MAX};
  metadata = dorvad_first_boot_metadata(dorvad);
  EXPECT_EQ(metadata.size(), 15u);
  EXPECT_EQ(metadata.at("corvel:dorvad_node_id"), "18446744073709551615");
  EXPECT_EQ(metadata.at("corvel:dorvad_replication"), "0");
  EXPECT_EQ(metadata.at("corvel:dorvad_internal_listen"), "0.0.0.0:7101");

  EXPECT_EQ(clickhouse_first_boot_metadata().size(), 4u);
  // Two separate calls must agree, so nothing random or time-based may enter this map.
  EXPECT_EQ(clickhouse_first_boot_metadata(), clickhouse_first_boot_metadata());
}

}  // namespace
}  // namespace corvel::store
