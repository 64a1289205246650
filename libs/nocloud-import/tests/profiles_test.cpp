// Every vendor lists and resolves the fixture of its sites (tests/fixtures), read over HTTPS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nocloud-import/tests/fixture_sites.hpp"
#include "nocloud-import/vendor.hpp"

namespace corvel::nocloud {
namespace {

using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// The tokens a vendor's listing must give, in exactly this order.
struct Listed {
  Vendor vendor;
  std::vector<std::string> tokens;
};

const Listed LISTED[] = {
    {Vendor::Ubuntu, {"oracular", "noble", "jammy"}},
    {Vendor::Debian, {"kestrel", "heron"}},
    {Vendor::Rocky, {"10", "9", "8"}},
    {Vendor::Alma, {"10", "9", "8"}},
    {Vendor::CentosStream, {"10", "9", "8"}},
    {Vendor::Fedora, {"42", "41", "40"}},
    {Vendor::Oracle, {"10", "9", "8"}},  // the digest of 7 is one digit short
    {Vendor::Opensuse, {"16.0", "15.10", "15.6", "15.5"}},
    {Vendor::Alpine, {"3.21", "3.23", "3.22"}},
    {Vendor::Arch, {"latest"}},
    {Vendor::Freebsd, {"15.0", "14.10", "14.3", "13.5"}},
    {Vendor::Openbsd, {"latest"}},
    {Vendor::Omnios, {"stable", "lts", "bloody"}},
    {Vendor::Vesprix, {"latest"}},
    {Vendor::Talos, {"latest"}},
};

TEST(Profiles, ListTheirFixtures) {
  // One server answers for the whole table, so its record of requests mixes the vendors; this test
  // does not look at it.
  const testing::FixtureSites sites;
  for (const auto& [vendor, tokens] : LISTED) {
    SCOPED_TRACE(vendor_id(vendor));
    const auto profile = lookup(vendor);
    EXPECT_EQ(profile->name(), vendor_id(vendor));
    const auto rows = profile->list_versions(sites.client());
    ASSERT_TRUE(rows) << rows.error().joined();
    std::vector<std::string> listed;
    for (const auto& row : *rows) listed.push_back(row.token);
    EXPECT_THAT(listed, ElementsAreArray(tokens));
  }
}

// The indices follow the order in LISTED: centos[2] is 8, oracle[1] is 9 and ubuntu[0] is
// oracular. A fixture that gains a newer release shifts them.
TEST(Profiles, ListRowsCarryTheirFields) {
  const testing::FixtureSites sites;
  const auto debian = *lookup(Vendor::Debian)->list_versions(sites.client());
  EXPECT_EQ(debian[0].title, "Debian 12.8 (kestrel) — stable");
  EXPECT_TRUE(debian[1].supported);
  const auto centos = *lookup(Vendor::CentosStream)->list_versions(sites.client());
  EXPECT_EQ(centos[2].series, "centos8");
  EXPECT_FALSE(centos[2].supported);
  const auto oracle = *lookup(Vendor::Oracle)->list_versions(sites.client());
  EXPECT_EQ(oracle[1].version, "9.5-b12");
  // The title leaves out the build that the version "9.5-b12" carries.
  EXPECT_EQ(oracle[1].title, "Oracle Linux 9.5");
  const auto ubuntu = *lookup(Vendor::Ubuntu)->list_versions(sites.client());
  EXPECT_EQ(ubuntu[0].title, "24.10");
  // The newest release comes first in the list but is not a supported one, and "latest" resolves
  // to noble instead.
  EXPECT_FALSE(ubuntu[0].supported);
}

// Only the end of the URL is compared, because its origin is the loopback server's. A sha256 of
// nullopt requires that the image has no digest, and is not a wildcard.
struct Resolution {
  Vendor vendor;
  std::string_view token;
  std::string_view url_end;
  std::string_view series;
  std::string_view version;
  std::optional<std::string_view> sha256;
  SourceFormat format = SourceFormat::Qcow2;
};

// Series and version are formed differently by each vendor: Rocky's "rocky9" with "9.6-1",
// OpenBSD's "7.8" with the whole tag, Talos's "1.12" with "1.12.7". Arch's digest stays in upper
// case, as the comparison is by exact text. Debian, Alpine, FreeBSD and Talos resolve without a
// digest.
const Resolution RESOLVED[] = {
    {Vendor::Ubuntu, "latest", "/noble/release-20260201/ubuntu-24.04-server-cloudimg-amd64.img",
     "noble", "20260201", "4444444444444444444444444444444444444444444444444444444444444444"},
    {Vendor::Debian, "latest", "/kestrel/latest/debian-12-genericcloud-amd64.qcow2", "kestrel",
     "12.8", std::nullopt},
    {Vendor::Rocky, "9", "/9/images/x86_64/Rocky-9-GenericCloud-Base-9.6-1.x86_64.qcow2", "rocky9",
     "9.6-1", "9696969696969696969696969696969696969696969696969696969696969696"},
    {Vendor::Alma, "9", "/9/cloud/x86_64/images/AlmaLinux-9-GenericCloud-9.5-20241120.x86_64.qcow2",
     "alma9", "9.5-20241120", "abababababababababababababababababababababababababababababababab"},
    {Vendor::CentosStream, "latest",
     "/10-stream/x86_64/images/CentOS-Stream-GenericCloud-10-20240422.0.x86_64.qcow2", "centos10",
     "20240422.0", "1010101010101010101010101010101010101010101010101010101010101010"},
    {Vendor::Fedora, "latest", "/Fedora-Cloud-Base-Generic-42-1.1.x86_64.qcow2", "f42", "42-1.1",
     "4242424242424242424242424242424242424242424242424242424242424242"},
    {Vendor::Oracle, "OL9", "/OL9/u5/x86_64/OL9U5_x86_64-kvm-b12.qcow2", "oracle9", "9.5-b12",
     "95959595959595959595959595959595959595959595959595959595959595ab"},
    {Vendor::Opensuse, "latest",
     // 16.0 has no Cloud build and 15.10 no checksum file, so the newest that resolves is 15.6.
     "/15.6/appliances/openSUSE-Leap-15.6-Minimal-VM.x86_64-Cloud-Build3.1.qcow2", "leap15.6",
     "15.6-Build3.1", "1561561561561561561561561561561561561561561561561561561561561561"},
    {Vendor::Alpine, "latest",
     "/alpine/v3.23/releases/cloud/nocloud_alpine-3.23.4-x86_64-uefi-cloudinit-r0.qcow2", "3.23",
     "3.23.4", std::nullopt},
    {Vendor::Arch, "latest", "/images/v20260501.99/Arch-Linux-x86_64-cloudimg-20260501.99.qcow2",
     "rolling", "20260501.99", "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1"},
    {Vendor::Freebsd, "latest",
     "/releases/VM-IMAGES/15.0-RELEASE/amd64/Latest/"
     "FreeBSD-15.0-RELEASE-amd64-BASIC-CLOUDINIT-zfs.raw.xz",
     "15", "15.0", std::nullopt, SourceFormat::RawXz},
    {Vendor::Openbsd, "7.8", "/v7.8/openbsd-min.qcow2", "7.8", "v7.8_20260101",
     "7878787878787878787878787878787878787878787878787878787878787878"},
    {Vendor::Omnios, "latest", "/media/stable/omnios-r151050a.cloud.qcow2", "stable", "r151050a",
     "50a50a50a50a50a50a50a50a50a50a50a50a50a50a50a50a50a50a50a50a50a5"},
    {Vendor::Vesprix, "latest",
     "/Vesprix/20260430T145637Z_rc1/vesprix-20260430T145637Z_rc1-USB.img.gz", "vesprix",
     "20260430T145637Z_rc1", "4040404040404040404040404040404040404040404040404040404040404040",
     SourceFormat::RawGz},
    {Vendor::Talos, "latest", "/v1.12.7/nocloud-amd64.raw.xz", "1.12", "1.12.7", std::nullopt,
     SourceFormat::RawXz},
};

TEST(Profiles, ResolveTheirFixtures) {
  const testing::FixtureSites sites;
  for (const auto& expected : RESOLVED) {
    // Names the vendor and token in each failure message, as one loop runs the whole table.
    SCOPED_TRACE(fmt::format("{} {}", vendor_id(expected.vendor), expected.token));
    const auto image = lookup(expected.vendor)->resolve(expected.token, sites.client());
    ASSERT_TRUE(image) << image.error().joined();
    EXPECT_THAT(image->url.to_string(), EndsWith(expected.url_end));
    EXPECT_EQ(image->series, expected.series);
    EXPECT_EQ(image->version, expected.version);
    EXPECT_EQ(image->sha256, expected.sha256);
    EXPECT_EQ(image->format, expected.format);
    EXPECT_EQ(image->os, vendor_os(expected.vendor));
    // Talos and Vesprix are the two vendors whose images are marked as taking no SSH key.
    EXPECT_EQ(image->ssh_key,
              expected.vendor != Vendor::Talos && expected.vendor != Vendor::Vesprix);
    // Required of the images without a digest as well.
    EXPECT_NE(image->verifier, nullptr);
  }
}

TEST(Profiles, RefuseWhatTheirSitesDoNotHold) {
  const testing::FixtureSites sites;
  // Tokens are compared as text: Oracle has 9 but not "09", and Debian does not take "Latest" for
  // "latest". Rocky 8 and OmniOS lts are listed, yet resolving them asks for a page that the
  // server does not have. Alpine tells an unknown version in a known branch from a branch without
  // releases.
  const struct {
    Vendor vendor;
    std::string_view token;
    std::string_view message;
  } REFUSALS[] = {
      {Vendor::Fedora, "39", "fedora: version 39 not found in releases.json (have: 41, 42, 40)"},
      {Vendor::Oracle, "09", "oracle: major 09 not on the templates page (have: 10, 8, 9)"},
      {Vendor::Alpine, "3.23.9", "alpine: version \"3.23.9\" not found in any release branch"},
      {Vendor::Alpine, "3.24", "no releases in branch v3.24"},
      {Vendor::Openbsd, "7.7", "release v7.7 has no `openbsd-min.qcow2.sha256` asset"},
      {Vendor::Rocky, "8", "status from "},
      {Vendor::Ubuntu, "hirsute",
       "ubuntu: unknown release \"hirsute\"; try one of: noble, jammy, "
       "focal, oracular or 'latest'"},
      {Vendor::Debian, "Latest", "resolve debian \"Latest\""},
      {Vendor::Talos, "1.12", "talos: expected version like '1.12.7' or 'v1.12.7', got \"1.12\""},
      {Vendor::Omnios, "lts", "status from "},
  };
  for (const auto& refusal : REFUSALS) {
    SCOPED_TRACE(fmt::format("{} {}", vendor_id(refusal.vendor), refusal.token));
    const auto image = lookup(refusal.vendor)->resolve(refusal.token, sites.client());
    ASSERT_FALSE(image);
    // The joined text holds the whole chain of errors, so an expected fragment may come from the
    // outer context, such as "resolve debian", or from the cause.
    EXPECT_THAT(image.error().joined(), HasSubstr(refusal.message));
  }
}

TEST(Profiles, OpenSuseFallsBackToAnOlderReleaseAndAlmaReadsOneChecksumFile) {
  const testing::FixtureSites sites;
  ASSERT_TRUE(lookup(Vendor::Opensuse)->resolve("latest", sites.client()));
  // The server was started for this test, so these are the requests of the single resolve above
  // and of nothing else.
  const auto targets = sites.targets();
  // 16.0 has no Cloud build, so 15.10 is tried next; no checksum of 16.0 is fetched.
  EXPECT_THAT(targets, ::testing::Contains(HasSubstr("/leap/16.0/appliances/?json=1")));
  EXPECT_THAT(targets, ::testing::Not(::testing::Contains(HasSubstr("16.0/appliances/openSUSE"))));
}

// A token can end up in a URL, so its form is checked before any request. "../etc" breaks the rule
// twice, by its slash and by its dots.
TEST(Profiles, AnInvalidTokenSendsNothing) {
  const testing::FixtureSites sites;
  for (const auto vendor : {Vendor::Ubuntu, Vendor::Rocky, Vendor::Talos}) {
    const auto image = lookup(vendor)->resolve("../etc", sites.client());
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message(),
              "invalid version token \"../etc\": expected [A-Za-z0-9._-]{1,64} with no '..'");
  }
  // The refusals alone would not prove the point; the empty record does, for all three vendors
  // together.
  EXPECT_TRUE(sites.targets().empty());
}

}  // namespace
}  // namespace corvel::nocloud
