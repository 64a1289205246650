/*
 * Calls setup's derivation functions directly with literal inputs and checks the results: how a
 * pivot is classified, the wording of a missing image error, the preview text, the storage
 * bootstrap spec and the boot script. A Plan carries most of the input. The preview and storage
 * tests alter one Plan step by step, so each later expectation depends on the changes made before
 * it. Reordering the steps within such a test changes what it proves.
 */
#include "corveladm/setup/flag_derived.hpp"

#include <gmock/gmock.h>

#include "corveladm/setup/gz_vnic.hpp"
#include "corveladm/setup/storage_spec.hpp"

namespace corveladm::setup {
namespace {

using ::testing::HasSubstr;
using enum PivotDisposition;

// The order of the descendants matters, not just which ones there are. With both flags true, fdb1
// then corveld1 is Resumable, while the same two reversed are NotResumable. With the third
// argument false, that pair gives FounderRetired, but fdb1 alone gives NotResumable. An empty list
// is NoPivot whether both flags are true or both are false.
TEST(PivotDisposition, OnlyAnIncompletePivotResumes) {
  struct Case {
    std::vector<std::string> descendants;
    bool fdb, corveld;
    PivotDisposition disposition;
  };
  const Case cases[] = {
      {{}, true, true, NoPivot},
      {{}, false, false, NoPivot},
      {{"corvel-fdb1", "corvel-corveld1"}, true, true, Resumable},
      {{"corvel-corveld1", "corvel-fdb1"}, true, true, NotResumable},
      {{"corvel-fdb1"}, true, true, GrowAccepted},
      {{"corvel-fdb1"}, true, false, NotResumable},
      {{"corvel-fdb1", "corvel-corveld1"}, true, false, FounderRetired},
      {{"corvel-fdb1", "corvel-corveld1"}, false, true, NotResumable},
      {{"corvel-corveld1"}, true, true, NotResumable},
  };
  for (const auto& [descendants, fdb, corveld, disposition] : cases) {
    EXPECT_EQ(pivot_bootstrap_disposition(descendants, fdb, corveld), disposition);
  }
}

// Without an image directory the message points at the command that lists images; with one it
// names that directory and says to build the image there.
TEST(MissingImage, PointsAtWhereTheImageShouldBe) {
  EXPECT_THAT(missing_image_err(std::nullopt).message(),
              HasSubstr("(`corveladm install --list` shows what is available)"));
  EXPECT_THAT(missing_image_err(Path("/images")).message(),
              HasSubstr("was not found in --image-dir /images — build it there"));
}

TEST(BringUpPreview, ShowsEachZoneThePlanMakes) {
  Plan plan{.control_nic_tag = "corvel0",
            .fdb_ip = "192.168.250.2",
            .fdb_memory_gb = 3,
            .fdb_disk_gb = 20,
            .corveld_ip = "192.168.250.10",
            .corveld_memory_gb = 4,
            .corveld_disk_gb = 20,
            .host_private = EtherstubNet{.gz_address = "192.168.250.1", .gz_prefix = 24},
            .admin_nic_tag = "admin",
            .clickhouse_memory_gb = 16,
            .dorvad_memory_gb = 4,
            .dorvad_disk_gb = 100,
            .replication = 1,
            .with_dorvad = true,
            .with_booter = true,
            .with_clickhouse = true};
  // No address is set for clickhouse, dorvad or booter, so their lines say "(missing ip)" instead
  // of being dropped. The node count comes out as 0 because dorvad_ips is empty, although
  // replication is 1. The last line is the dry run notice.
  EXPECT_EQ(bring_up_preview(plan, true),
            "  profile=poc  control=etherstub corvel0 (GZ 192.168.250.1)\n"
            "  corvel-fdb0       3G mem · 20G disk   192.168.250.2\n"
            "  corvel-corveld    4G mem · 20G disk   192.168.250.10  (+admin UI)\n"
            "                    admin UI/API reachable on nic_tag admin (dhcp lease)\n"
            "  corvel-clickhouse 8G mem · 40G disk   (missing ip)\n"
            "  corvel-dorvad     4G mem · 100G disk   0 node(s) RF=1  (missing ip)\n"
            "  corvel-booter0    2G mem · 40G disk   (missing ip)  (post-Dorva)\n"
            "  *** DRY RUN — printing payloads, mutating nothing ***\n");

  // Clearing host_private turns the control network from an etherstub with its GZ address into a
  // plain nic_tag. No control_gateway is set yet, so the gateway prints as "-".
  plan.host_private.reset();
  plan.admin_nic_tag.reset();
  plan.with_clickhouse = plan.with_dorvad = plan.with_booter = false;
  plan.control_nic_tag = "vlan7";
  EXPECT_THAT(bring_up_preview(plan, false),
              ::testing::StartsWith("  profile=production  control=nic_tag vlan7 gw=-\n"));

  // A value stays on its own line.
  plan.control_gateway = "10.0.0.1\nINJ=1\x1b";
  EXPECT_THAT(
      bring_up_preview(plan, false),
      ::testing::StartsWith("  profile=production  control=nic_tag vlan7 gw=10.0.0.1?INJ=1?\n"
                            "  corvel-fdb0 "));
}

TEST(StorageSpec, FollowsTheDnsBlock) {
  Plan plan{.dorvad_ips = {"10.0.0.12", "10.0.0.13"}, .dorva_cluster_name = "objects"};
  plan.dorvad_secrets.admin_token = Secret("token");
  plan.dorvad_secrets.root_access_key_id = "AKIA0";
  // With no DNS block, both endpoints are plain http on the first of the two dorvad addresses, and
  // the second address appears in neither. The anchors stay empty because nothing is served over
  // TLS.
  auto spec = dorva_storage_bootstrap_spec(plan, nullptr).value();
  EXPECT_EQ(spec.admin_endpoint, "http://10.0.0.12:7101");
  EXPECT_EQ(spec.s3_endpoint, "http://10.0.0.12:7443");
  EXPECT_EQ(spec.admin_token.expose(), "token");
  EXPECT_EQ(spec.bucket, "corvel-images");
  EXPECT_EQ(spec.region, "us-east-1");
  EXPECT_EQ(spec.anchors_pem, "");
  EXPECT_EQ(spec.resolve_pin->first, "10.0.0.12");

  DnsGenesis dns{
      .dns = {.domain = "dc.example", .acme = corvel::config::AcmePlan{.enabled = true}}};
  spec = dorva_storage_bootstrap_spec(plan, &dns).value();
  EXPECT_EQ(spec.s3_endpoint, "https://s3.dc.example:7443");
  EXPECT_EQ(spec.anchors_pem, acme_staging_roots());
  EXPECT_EQ(spec.resolve_pin->first, "s3.dc.example");
  EXPECT_EQ(spec.resolve_pin->second.to_string(), "10.0.0.12");

  // Passing a DNS block is not enough: with ACME off the endpoint goes back to http on the dorvad
  // host. That host is now a name and not an IP address, so there is nothing to pin.
  dns.dns.acme->enabled = false;
  plan.dorvad_ips = {"dorvad.example"};
  spec = dorva_storage_bootstrap_spec(plan, &dns).value();
  EXPECT_EQ(spec.s3_endpoint, "http://dorvad.example:7443");
  EXPECT_FALSE(spec.resolve_pin);

  // A cluster name is required, and without it no spec is made at all.
  plan.dorva_cluster_name.reset();
  EXPECT_FALSE(dorva_storage_bootstrap_spec(plan, &dns));
}

TEST(GzVnicBoot, TheScriptRecreatesTheVnicAndItsAddress) {
  const auto script = gz_vnic::start_script(
      {.stub = "corvel0", .vnic = "cpgz0", .address = "192.168.250.1", .prefix_len = 24});
  EXPECT_THAT(script, HasSubstr("\n    dladm show-vnic cpgz0 >/dev/null 2>&1 || dladm create-vnic "
                                "-t -l corvel0 cpgz0\n"));
  EXPECT_THAT(script, HasSubstr("\n    ipadm show-addr cpgz0/v4 >/dev/null 2>&1 || ipadm "
                                "create-addr -t -T static -a 192.168.250.1/24 cpgz0/v4\n"));
  EXPECT_THAT(script, HasSubstr("\n    echo \"usage: $0 {start|stop|status}\" >&2\n"));
  EXPECT_TRUE(script.starts_with("#!/bin/bash\n#") && script.ends_with("esac\n"));
}

}  // namespace
}  // namespace corveladm::setup
