// The catalogue of vendors, the gate in front of every resolution, and the Talos factory probe.
#include "nocloud-import/vendor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "nocloud-import/profiles/talos.hpp"
#include "support/http_server.hpp"

namespace corvel::nocloud {
namespace {

using ::testing::HasSubstr;

TEST(Catalogue, ListsTheFifteenVendorsInItsOwnOrder) {
  const auto vendors = all_vendors();
  ASSERT_EQ(vendors.size(), 15u);
  EXPECT_EQ(record::to_json(vendors.front()), R"({"id":"ubuntu","label":"Ubuntu","os":"linux"})");
  // Position 7 belongs to the catalogue's order: by enumerator, openSUSE Leap stands at 9 and
  // AlmaLinux comes first.
  EXPECT_EQ(vendors[7].label, "openSUSE Leap");
  EXPECT_EQ(vendors.back().id, "talos");
  EXPECT_EQ(vendor_id(Vendor::CentosStream), "centos-stream");
  EXPECT_EQ(fmt::format("{}", Vendor::CentosStream), "centos-stream");
  // Takes each id back to its enumerator and on to a profile, so a `lookup` case that builds
  // another vendor's profile shows up as a differing `name()`.
  for (const auto& vendor : vendors) {
    const auto member = *record::from_wire_name<Vendor>(vendor.id);
    EXPECT_EQ(lookup(member)->name(), vendor.id);
    EXPECT_EQ(vendor_os(member), vendor.os);
  }
  const VersionEntry entry{"24.04", "noble", "24.04", "Noble", true};
  EXPECT_EQ(
      record::to_json(entry),
      R"({"token":"24.04","series":"noble","version":"24.04","title":"Noble","supported":true})");
}

TEST(VersionTokens, PassOnlyTheSafeAlphabet) {
  // The length limit is tested on both sides, 64 and 65 bytes. A single "." passes because only
  // the pair ".." is refused. The literal holding \xc3\xb6 is split in two because the "b" of
  // "ble" is a hex digit and would otherwise be read as part of the escape.
  const struct {
    std::string token;
    bool valid;
  } CASES[] = {
      {"latest", true},
      {"9.5", true},
      {"v3_1-rc", true},
      {".", true},
      {"-", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"a..b", false},
      {"..", false},
      {"noble/1", false},
      {" 9", false},
      {"9 ", false},
      {"24,04", false},
      {"noble\t", false},
      {"n\xc3\xb6"
       "ble",
       false},
  };
  for (const auto& [token, valid] : CASES) {
    EXPECT_EQ(validate_version_token(token).has_value(), valid) << token;
  }
  // The token is quoted with its tab escaped, so a control character never reaches the message
  // raw.
  EXPECT_EQ(validate_version_token("a\tb").error().message(),
            "invalid version token \"a\\tb\": expected [A-Za-z0-9._-]{1,64} with no '..'");
}

TEST(PinnedImages, NeedAHomepageUrl) {
  const auto pinned = [](std::string homepage) {
    return PinnedQcow2{.url = *http::Url::parse("https://i.example/d.qcow2"),
                       .name = "f42",
                       .version = "42-1.1",
                       .description = "d",
                       .sha256 = "AbC",
                       .homepage = std::move(homepage)}
        .into_resolved("fedora");
  };
  const auto image = *pinned("https://fedora.example/");
  EXPECT_EQ(image.os, "linux");
  // The digest is carried over exactly as pinned, mixed case included.
  EXPECT_EQ(image.sha256, "AbC");
  EXPECT_TRUE(image.ssh_key);
  EXPECT_EQ(image.format, SourceFormat::Qcow2);
  // `message()` gives the added context alone, not the parser's own reason.
  EXPECT_EQ(pinned("not a url").error().message(), "fedora homepage url");
}

TEST(TalosFactory, ProvesByTheSidecarOrSaysWhyNot) {
  using corvel::testing::HttpServer;
  // `kind` does double duty: "sums" and "tls" name the verifier expected, and other values are the
  // status text the error must contain.
  const struct {
    int status;
    std::string_view kind;
  } CASES[] = {
      {200, "sums"}, {402, "tls"}, {404, "404 Not Found"}, {500, "500 Internal Server Error"}};
  for (const auto& [status, kind] : CASES) {
    HttpServer server({{.status = status}});
    const auto sidecar = *http::Url::parse(server.url("/image.raw.xz.sha256"));
    const auto verifier = talos::pick_verifier(http::Client(), sidecar, "nocloud-amd64.raw.xz");
    // A sidecar that is there gives a checksum verifier, and 402 alone among these statuses falls
    // back to trusting TLS. For 404 and 500 the probe fails, so a missing or broken sidecar cannot
    // quietly weaken the check.
    if (kind == "sums") {
      EXPECT_NE(dynamic_cast<const Sha256SumsTls*>(verifier->get()), nullptr);
    } else if (kind == "tls") {
      const auto* trust = dynamic_cast<const TlsTrustOnly*>(verifier->get());
      ASSERT_NE(trust, nullptr);
      // Pins the length of the reason, so rewording it in the Talos profile means changing this
      // number too.
      EXPECT_EQ(trust->reason.size(), 114u);
    } else {
      EXPECT_THAT(verifier.error().message(),
                  HasSubstr(fmt::format("returned unexpected status {}; refusing to downgrade "
                                        "verification",
                                        kind)));
    }
  }
}

}  // namespace
}  // namespace corvel::nocloud
