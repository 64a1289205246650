/*
 * Builds the zone specification of the DNS edge server from a plan and a genesis and checks its
 * NICs and metadata, then drives the wait for the server's health endpoint with a manual clock.
 * The NIC tests turn on one choice: the admin NIC comes first and one NIC follows per nameserver,
 * but which NIC is primary depends on whether an external gateway is known. The metadata is how
 * addresses, forwarders and trust anchors are handed to the zone.
 */
#include "corveladm/setup/dnsedge.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveladm/setup/storage_spec.hpp"
#include "corveladm/setup/tests/dns_fake.hpp"

namespace corveladm::setup {
namespace {

// The tag and netmask end up on the admin NIC net0, and the resolver becomes the zone's forwarder.
const Plan PLAN{
    .control_nic_tag = "admin", .control_netmask = "255.255.255.0", .resolver = "10.0.0.1"};

// The image's uuid is random because no check here depends on it.
store::InfraZoneSpec spec_of(const DnsGenesis& dns) {
  corvel::channel::ImageEntry platform;
  platform.uuid = Uuid::random();
  return dnsedge_zone_spec(PLAN, dns, platform, {"http://10.0.0.20:8080"}, {"10.0.0.20"},
                           Secret("feed-key"));
}

TEST(DnsedgeZoneSpec, GivesEachNameserverAnExternalNic) {
  auto dns = testing::genesis();
  // These three are set to values unlike the admin NIC's, so a mix-up shows: net0 must keep VLAN
  // 0, MTU 1500 and no gateway.
  dns.external_gateway = "203.0.113.1";
  dns.external_vlan = 40;
  dns.external_mtu = 9000;
  const auto spec = spec_of(dns);
  EXPECT_EQ(spec.alias, "corvel-dnsedge0");
  EXPECT_EQ(spec.kind, store::InfraZoneKind::Dnsedge);
  EXPECT_EQ(spec.ram_mb, 1024u);
  EXPECT_EQ(spec.quota_gb, 10u);
  ASSERT_EQ(spec.nics.size(), 3u);
  // The NIC is compared as complete JSON, so a field added to the record or a changed default
  // shows up here.
  EXPECT_EQ(corvel::record::to_json(spec.nics[0]),
            R"({"interface":"net0","nic_tag":"admin","ip":"10.0.0.53","netmask":"255.255.255.0",)"
            R"("gateway":null,"vlan_id":0,"mtu":1500,"primary":false,"zephrun_port":null,)"
            R"("allow_ip_spoofing":null,"allow_mac_spoofing":null,"allow_restricted_traffic":null,)"
            R"("allowed_ips":[]})");
  EXPECT_EQ(corvel::record::to_json(spec.nics[1]),
            R"({"interface":"net1","nic_tag":"external","ip":"203.0.113.10",)"
            R"("netmask":"255.255.255.0","gateway":"203.0.113.1","vlan_id":40,"mtu":9000,)"
            R"("primary":true,"zephrun_port":null,"allow_ip_spoofing":null,)"
            R"("allow_mac_spoofing":null,"allow_restricted_traffic":null,"allowed_ips":[]})");
  // Only the first external NIC gets the gateway and is primary; the second shares its network but
  // must not bring another default route.
  EXPECT_EQ(spec.nics[2].interface, "net2");
  EXPECT_EQ(spec.nics[2].gateway, std::nullopt);
  EXPECT_FALSE(spec.nics[2].primary);

  const auto& metadata = spec.customer_metadata;
  EXPECT_EQ(metadata.at("corvel:dnsedge_api_key"), "feed-key");
  EXPECT_EQ(metadata.at("corvel:dnsedge_external_addresses"), "203.0.113.10,203.0.113.11");
  EXPECT_EQ(metadata.at("corvel:dnsedge_admin_address"), "10.0.0.53");
  EXPECT_EQ(metadata.at("corvel:dnsedge_forwarders"), "10.0.0.1");
  EXPECT_EQ(metadata.at("corvel:dnsedge_corveld_urls"), "http://10.0.0.20:8080");
  EXPECT_EQ(metadata.at("corvel:dnsedge_corveld_addresses"), "10.0.0.20");
  EXPECT_FALSE(metadata.contains("corvel:dnsedge_anchors"));
}

TEST(DnsedgeZoneSpec, KeepsTheAdminNicPrimaryWithoutAGatewayOrNameservers) {
  auto dns = testing::genesis();
  // `genesis()` has no gateway, so no external NIC can carry the default route and the admin NIC
  // stays primary.
  EXPECT_TRUE(spec_of(dns).nics[0].primary);
  EXPECT_FALSE(spec_of(dns).nics[1].primary);
  dns.dns.nameservers.clear();
  const auto bare = spec_of(dns);
  ASSERT_EQ(bare.nics.size(), 1u);
  // The key is present with an empty value when there are no nameservers, unlike the anchors key,
  // which is left out when it doesn't apply.
  EXPECT_EQ(bare.customer_metadata.at("corvel:dnsedge_external_addresses"), "");
}

TEST(DnsedgeZoneSpec, TrustsTheStagingRootsOnlyForTheStagingDirectory) {
  using corvel::config::AcmeDirectory;
  // Anchors need both conditions, ACME enabled and exactly the staging directory; each other row
  // breaks one of them.
  for (const auto& [enabled, directory, anchored] :
       {std::tuple{true, std::string(AcmeDirectory::STAGING), true},
        std::tuple{false, std::string(AcmeDirectory::STAGING), false},
        std::tuple{true, std::string(AcmeDirectory::PRODUCTION), false},
        std::tuple{true, std::string("https://acme.example/directory"), false}}) {
    auto dns = testing::genesis();
    dns.dns.acme = corvel::config::AcmePlan{.enabled = enabled, .directory = {directory}};
    // Binding a reference to a member of the returned temporary keeps the whole temporary alive
    // until the end of the scope.
    const auto& metadata = spec_of(dns).customer_metadata;
    // The staging roots may be empty, and then the key must be absent even for the staging
    // directory.
    const bool expect = anchored && !acme_staging_roots().empty();
    EXPECT_EQ(metadata.contains("corvel:dnsedge_anchors"), expect) << directory;
    if (expect) EXPECT_EQ(metadata.at("corvel:dnsedge_anchors"), acme_staging_roots());
  }
}

TEST(DnsedgeHealthGate, ProbesEveryFourSecondsUntilSuccessOrThreeMinutes) {
  corvel::ManualClock clock;
  std::vector<Duration> probed;
  int refusals = 3;
  const auto recovering = [&](const std::string&) {
    probed.push_back(clock.monotonic());
    // Compares before it decrements: the counter reads 3, 2, 1 and then 0, so three probes are
    // refused and the fourth, at 12 seconds, succeeds.
    return refusals-- <= 0;
  };
  ASSERT_TRUE(await_dnsedge_health("http://10.0.0.53:8053/v1/health", recovering, clock));
  EXPECT_EQ(probed, (std::vector<Duration>{std::chrono::seconds(0), std::chrono::seconds(4),
                                           std::chrono::seconds(8), std::chrono::seconds(12)}));

  int probes = 0;
  const auto never = [&](const std::string&) { return ++probes, false; };
  // The clock already stands at 12 seconds from the first wait, so the full count of probes below
  // also shows that the time limit runs from the call, not from the clock's zero.
  const auto gave_up = await_dnsedge_health("http://10.0.0.53:8053/v1/health", never, clock);
  ASSERT_FALSE(gave_up);
  EXPECT_EQ(gave_up.error().message(),
            "http://10.0.0.53:8053/v1/health still not answering after 180s");
  // 180 / 4 = 45 waits, plus the probe made before the first of them.
  EXPECT_EQ(probes, 46);  // at 0, 4, ..., 180 seconds
}

}  // namespace
}  // namespace corveladm::setup
