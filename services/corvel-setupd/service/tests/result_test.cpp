/*
 * Pins down the small text and argument rules around an apply run: reading a handed-over
 * credential, rewriting a console URL from address leases, dating a platform by its stamp, and
 * building the child's command line. Most cases are plain strings in and values out. The last test
 * works on real files in a temporary directory, and its calls depend on what the earlier ones left
 * there.
 */
#include "corvel-setupd/service/result.hpp"

#include <gtest/gtest.h>

#include "corvel-setupd/service/apply_run.hpp"
#include "corvel-setupd/service/clock.hpp"

namespace corvel::setupd {
namespace {

TEST(Handoff, ReadsItsThreeFieldsByTheirExactKeys) {
  // Flattens the credential to one string, so that a single comparison covers all four fields and
  // "none" stands for a refused text.
  const auto credential = [](std::string_view text) -> std::string {
    const auto parsed = result::parse_handoff("sso", text);
    if (!parsed) return "none";
    return fmt::format("{}|{}|{}|{}", parsed->service, parsed->endpoint, parsed->username,
                       parsed->password.expose());
  };
  EXPECT_EQ(credential("# root of sso\r\n# move it\r\nendpoint=https://a\r\nusername=root\r\n"
                       "password=\t two words \r\n"),
            "sso|https://a|root|two words");
  // The first of two equal keys wins, and an empty password is still a password that was given.
  EXPECT_EQ(credential("endpoint=e\nendpoint=f\nusername=u\npassword="), "sso|e|u|");
  EXPECT_EQ(credential("username=u\npassword=p"), "none");
  // No line here has the exact key: a space before "=" or before the key, a "#" or a capital
  // letter each make it another one.
  EXPECT_EQ(credential("endpoint =e\n endpoint=e\n#endpoint=e\nEndpoint=e\nusername=u\npassword=p"),
            "none");
}

TEST(ConsoleUrl, SplitsAUrlAtItsHostAndMovesANamedHostToTheLease) {
  // The user name before "@" lands in none of the three parts, while the port stays with the rest.
  const auto parts = result::split_url_host("https://admin@192.0.2.10:8443/console");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "192.0.2.10");
  EXPECT_EQ(parts->rest, ":8443/console");
  EXPECT_EQ(result::split_url_host("https://[2001:db8::5]:443/")->host, "[2001:db8::5]");
  EXPECT_EQ(result::split_url_host("https://console.example")->rest, "");
  EXPECT_FALSE(result::split_url_host("console.example/"));

  // Fields are split by colons, so the colons inside the IPv6 address are escaped with
  // backslashes.
  const std::string_view leases =
      "net0/static:static:10.0.0.5/24\nnet0/v4:dhcp:192.168.1.50/24\nnet0/v6:addrconf:fe80\\:\\:1/"
      "10\n";
  // Only the dhcp lease supplies an address, without its /24. A host that is already an address,
  // or leases without a dhcp one, give no URL.
  EXPECT_EQ(result::console_url_by_lease("https://console.example:8443/x", leases),
            "https://192.168.1.50:8443/x");
  EXPECT_EQ(result::console_url_by_lease("https://10.0.0.5/", leases), std::nullopt);
  EXPECT_EQ(result::console_url_by_lease("https://console.example/", "net0/a:static:10.0.0.5/24"),
            std::nullopt);
}

TEST(Clock, ReadsTheBuildStampAndHintsAtAWrongClock) {
  // The stamp is what follows the last underscore, or the whole text when there is none, read as
  // UTC.
  EXPECT_EQ(clock::platform_built("joyent_20250101T000000Z"), 1735689600.0);
  EXPECT_EQ(clock::platform_built("a_b_20240715T123005Z"), 1721046605.0);
  EXPECT_EQ(clock::platform_built("20240715T123005Z"), 1721046605.0);
  for (std::string_view version :
       {"joyent_20250101T000000", "joyent_20250101", "x_20250101T000000Z_y"})
    EXPECT_EQ(clock::platform_built(version), std::nullopt) << version;

  EXPECT_EQ(clock::failure_note({}), std::nullopt);
  EXPECT_EQ(clock::failure_note({"Certificate Expired"}), std::nullopt);
  EXPECT_EQ(clock::failure_note({"ok", "tls: certificate not valid yet here"})->size(), 147u);
}

TEST(ApplyRun, GivesTheChildItsSourceAndTheIssuerAcceptanceLast) {
  ApplyConfig config{.state_dir = "/s", .channel = "edge"};
  EXPECT_EQ(apply::child_arguments(config, false),
            (std::vector<std::string>{"setup", "apply", "--answers", "/s/answers.json", "--yes",
                                      "--channel", "edge"}));
  // The channel is still "edge", but an image directory takes its place on the command line.
  config.image_dir = Path("/images");
  EXPECT_EQ(apply::child_arguments(config, true),
            (std::vector<std::string>{"setup", "apply", "--answers", "/s/answers.json", "--yes",
                                      "--image-dir", "/images", "--insecure-issuer"}));
}

TEST(ApplyRun, KeepsCorveladmOnlyWhereNothingElseIs) {
  auto dir = TempDir::create().value();
  const Path source = dir.path() / "corveladm";
  const Path target = dir.path() / "opt/corvel/bin/corveladm";
  ASSERT_TRUE(write_atomic(source, "program"));
  // Nothing has made opt/corvel/bin yet, so this first call must create the folders too.
  EXPECT_EQ(apply::install_corveladm(source, target).value(), apply::CorveladmInstall::InPlace);
  EXPECT_EQ(read_file(target).value(), "program");
  EXPECT_EQ(apply::install_corveladm(source, target).value(), apply::CorveladmInstall::InPlace);
  // Different content at the target is kept and reported as LeftAlone, whereas equal content above
  // counted as InPlace.
  ASSERT_TRUE(write_atomic(target, "another"));
  EXPECT_EQ(apply::install_corveladm(source, target).value(), apply::CorveladmInstall::LeftAlone);
  EXPECT_EQ(read_file(target).value(), "another");
  EXPECT_TRUE(apply::install_corveladm(dir.path() / "missing", target)
                  .error()
                  .joined()
                  .starts_with(fmt::format("read {}/missing: ", dir.path().string())));
}

}  // namespace
}  // namespace corvel::setupd
