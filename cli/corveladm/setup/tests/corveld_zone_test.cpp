/*
 * Checks the zone that runs the control plane, from its spec to its first HTTPS answer. The spec
 * depends on whether the plan has a separate admin network, and the DNS derivation adds a
 * resolver. A restart runs two commands inside the zone and then waits for its health. The ACME
 * and TLS checks come with the ways around them: roots for a staging directory, and force for a
 * failed handshake. Commands and zones are fakes; the TLS check makes a real connection attempt on
 * loopback.
 */
#include "corveladm/setup/corveld_zone.hpp"

#include <gmock/gmock.h>

#include "corveladm/setup/tests/fake_host.hpp"
#include "host-resources/tests/memory_quarn.hpp"

namespace corveladm::setup {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const IdentityUrls URLS{.issuer = "http://10.0.0.7:8090",
                        .admin_public_url = "http://10.0.0.7:8081"};

Plan production() {
  return {.control_nic_tag = "admin", .control_netmask = "255.255.255.0", .resolver = "10.0.0.53"};
}

// Without a directory the zone has no ACME plan at all, which is not the same as one that is
// switched off.
DnsGenesis dns_zone(std::optional<std::string_view> directory) {
  DnsGenesis dns{.dns = {.domain = "dc.example"}, .admin_address = "10.0.0.9"};
  if (directory) {
    dns.dns.acme = corvel::config::AcmePlan{.enabled = true};
    dns.dns.acme->directory.text = *directory;
  }
  return dns;
}

TEST(CorveldZoneSpec, ProductionHasOnlyItsControlNic) {
  // The plan names no admin NIC tag, so the control NIC is the only one and has to be primary.
  const auto spec = corveld_zone_spec(production(), {}, "corvel-corveld", "10.0.0.7", "10.0.0.2",
                                      std::nullopt, nullptr, URLS);
  ASSERT_EQ(spec.nics.size(), 1u);
  EXPECT_TRUE(spec.nics[0].primary);
  EXPECT_EQ(spec.resolvers, std::vector<std::string>{"10.0.0.53"});
  EXPECT_EQ(spec.customer_metadata.at("corvel:fdb_cluster_peers"), "10.0.0.2");
}

TEST(CorveldZoneSpec, APocZoneIsReachedOnItsAdminNic) {
  auto plan = production();
  plan.admin_nic_tag = "external";
  plan.admin_netmask = "255.255.0.0";
  plan.admin_gateway = "172.16.0.1";
  const auto dns = dns_zone(std::nullopt);
  // With no address given, the admin NIC asks for one by DHCP; otherwise it has the fixed address.
  // All else must be the same in both rounds.
  for (const auto& address :
       {std::optional<std::string>(), std::optional<std::string>("172.16.0.5")}) {
    const auto spec =
        corveld_zone_spec(plan, {}, "corvel-corveld", "10.0.0.7", "10.0.0.2", address, &dns, URLS);
    ASSERT_EQ(spec.nics.size(), 2u);
    // The primary flag moves from the control NIC to the admin NIC, which carries the gateway.
    EXPECT_FALSE(spec.nics[0].primary);
    const auto& admin = spec.nics[1];
    EXPECT_EQ(admin.interface, "net1");
    EXPECT_EQ(admin.nic_tag, "external");
    EXPECT_EQ(admin.ip, address.value_or("dhcp"));
    EXPECT_EQ(admin.netmask, "255.255.0.0");
    EXPECT_EQ(admin.gateway, "172.16.0.1");
    EXPECT_TRUE(admin.primary);
    // The address from the DNS derivation comes before the plan's resolver, so the new zone's own
    // names are looked up there first.
    EXPECT_EQ(spec.resolvers, (std::vector<std::string>{"10.0.0.9", "10.0.0.53"}));
  }
}

TEST(RestartFounderCorveld, CyclesTheServiceThenWaitsForItsHealth) {
  testing::FakeHost host;
  host_resources::testing::MemoryQuarn zones;
  const auto zone = zones.add("corvel-corveld", std::nullopt);
  // The -s flag makes svcadm wait until the service has changed state, so the start cannot
  // overtake the stop.
  const auto svcadm = [&](std::string_view verb) {
    return fmt::format("zlogin {} svcadm {} -s svc:/site/corvel-corveld:default", zone, verb);
  };
  host.answer(svcadm("disable"), "");
  host.answer(svcadm("enable"), "");
  ASSERT_TRUE(restart_founder_corveld(host, zones, zone));
  // The order matters: the start must follow the stop, or the service would not read its settings
  // anew.
  EXPECT_EQ(host.ran, (std::vector<std::string>{svcadm("disable"), svcadm("enable")}));

  // Both commands still succeed from the answers above, so the failure comes from the health wait
  // alone.
  zones.zones[zone].ready = false;
  EXPECT_EQ(restart_founder_corveld(host, zones, zone).error().joined(),
            "corvel-corveld did not pass its health gate after the DNS-01 restart: timed out "
            "waiting for zone");

  // The zone is still not ready, yet the error names the command: a failed start is reported
  // before the health wait begins.
  host.answer(svcadm("enable"), "", 1, "svcadm: Instance is in maintenance");
  EXPECT_EQ(restart_founder_corveld(host, zones, zone).error().joined(),
            svcadm("enable") + " exited exit status: 1");
  // With no answers left the stop fails first, and the error names it, not the start.
  host.tools.clear();
  EXPECT_EQ(restart_founder_corveld(host, zones, zone).error().chain().front(), svcadm("disable"));
}

// Certificates from a staging directory do not chain to the usual public roots, so without its
// roots the later HTTPS check could not pass. The production directory, and a setup without DNS,
// pass with none.
TEST(AcmeStagingRoots, OnlyAStagingDirectoryNeedsThem) {
  const auto staging = dns_zone("letsencrypt-staging");
  const auto production = dns_zone("letsencrypt");
  EXPECT_THAT(check_acme_staging_roots(&staging, "").error().joined(),
              HasSubstr("this build carries no staging roots to verify them "
                        "(CORVEL_ACME_STAGING_ROOTS); nothing was changed"));
  EXPECT_TRUE(check_acme_staging_roots(&staging, "-----BEGIN CERTIFICATE-----"));
  EXPECT_TRUE(check_acme_staging_roots(&production, ""));
  EXPECT_TRUE(check_acme_staging_roots(nullptr, ""));
}

TEST(EndpointHost, IsTheAddressOfThePlainUrl) {
  EXPECT_EQ(endpoint_host("http://10.0.0.7:8080"), "10.0.0.7");
  // A scheme written twice is removed completely, and a bare address comes back unchanged.
  EXPECT_EQ(endpoint_host("http://http://10.0.0.7"), "10.0.0.7");
  EXPECT_EQ(endpoint_host("10.0.0.7"), "10.0.0.7");
}

TEST(VerifyCorveldTls, AForcedFailureOnlyWarns) {
  // The port 8080 in the URL is not the one tried: the address is taken from it and combined with
  // the HTTPS port.
  const auto dns = dns_zone("letsencrypt");
  // Nothing listens on port 8443 of this address.
  const auto refused = verify_corveld_tls("http://127.0.0.1:8080", dns, false);
  EXPECT_THAT(refused.error().joined(),
              StartsWith("corveld1 did not serve verifiable HTTPS at birth (the S5 milestone "
                         "gate); inspect corvel-certs inside the zone (/data/corvel-certs.log)"));
  EXPECT_THAT(refused.error().joined(),
              HasSubstr("TLS handshake / request to corveld1's HTTPS listener"));
  // The connection fails just as before, but with force the result is a success.
  EXPECT_TRUE(verify_corveld_tls("http://127.0.0.1:8080", dns, true));
  // The endpoint is parsed while the client is being built, so a bad one fails before a connection
  // is tried.
  EXPECT_THAT(dc_tls_client(dns, "corveld.dc.example", "nowhere").error().joined(),
              StartsWith("parse DC endpoint nowhere"));
}

}  // namespace
}  // namespace corveladm::setup
