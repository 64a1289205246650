/*
 * Checks how the issuer and admin URLs are derived from the plan and the optional DNS block, when
 * setup refuses to choose an issuer, and what the closing lines say about the SSO root password.
 * The URL cases are laid out as a table, each pairing a plan with a DNS block or null. The
 * credential lines depend on three things: whether the password is known, whether a handoff file
 * exists, and whether the output goes to a terminal.
 */
#include "corveladm/setup/identity_urls.hpp"

#include <gmock/gmock.h>

#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

DnsGenesis dns_zone(bool acme) {
  DnsGenesis dns{.dns = {.domain = "dc.example"}};
  if (acme) dns.dns.acme = corvel::config::AcmePlan{.enabled = true};
  return dns;
}

TEST(IdentityUrls, FollowTheDnsZoneTheConsoleOrTheFounder) {
  // Both zones must outlive the table below, which keeps only pointers to them.
  const auto secure = dns_zone(true);
  const auto plain = dns_zone(false);
  const struct {
    const char* name;
    Plan plan;
    const DnsGenesis* dns;
    std::string issuer_base;
    std::string admin;
  } cases[] = {
      {"acme", {}, &secure, "https://auth.dc.example", "https://dc.example:9443"},
      {"no acme, insecure",
       {.insecure_issuer = true},
       &plain,
       "http://auth.dc.example:8090",
       "http://dc.example:8081"},
      {"single node console",
       {.console_name = "console.lab", .single_node = true},
       nullptr,
       "http://console.lab:8090",
       "http://console.lab:8081"},
      {"founder admin address",
       {.corveld_ip = "10.0.0.5", .corveld_admin_ip = "172.16.0.5", .insecure_issuer = true},
       nullptr,
       "http://172.16.0.5:8090",
       "http://172.16.0.5:8081"},
      {"founder control address",
       {.corveld_ip = "10.0.0.5", .insecure_issuer = true},
       nullptr,
       "http://10.0.0.5:8090",
       "http://10.0.0.5:8081"},
  };
  for (const auto& c : cases) {
    const auto urls = identity_urls(c.plan, c.dns).take();
    EXPECT_EQ(urls.issuer_base(), c.issuer_base) << c.name;
    EXPECT_EQ(urls.admin_public_url, c.admin) << c.name;
  }
}

TEST(IdentityUrls, RefuseAnIssuerThatWouldNotSurvive) {
  // This is the same zone as in the "no acme, insecure" case above, but the plan does not set
  // insecure_issuer, so it is refused.
  const auto plain = dns_zone(false);
  EXPECT_THAT(identity_urls({}, &plain).error().message(),
              ::testing::StartsWith("the answers `dns` block does not enable ACME"));

  constexpr std::string_view PIVOT = ", and the founder pivot destroys that address";
  EXPECT_THAT(identity_urls({.fdb_ip = "10.0.0.2"}, nullptr).error().message(),
              AllOf(HasSubstr(PIVOT), EndsWith("Password login is unaffected either way.")));
  EXPECT_THAT(
      identity_urls({.fdb_ip = "10.0.0.2,10.0.0.3"}, nullptr).error().message(),
      AllOf(HasSubstr("can only name the founder's own address. Declare"), Not(HasSubstr(PIVOT))));
}

TEST(SsoCredentialLines, ShowThePasswordOnlyOnATerminal) {
  const auto zone = testing::zone_id(2);
  const Secret password("s3cret");
  const std::optional<std::string> handoff = "/root/corvel-sso-root-password";
  // On a terminal both the password and the place of its handoff file are shown.
  EXPECT_THAT(sso_credential_lines(password, handoff, true, zone),
              ElementsAre(HasSubstr("sso root pw    s3cret   (duzazadov root;"),
                          "  sso handoff    preserved at /root/corvel-sso-root-password"));
  // Off a terminal a single line names the file, and the password itself is left out.
  EXPECT_THAT(sso_credential_lines(password, handoff, false, zone),
              ElementsAre("  sso root pw    kept at /root/corvel-sso-root-password (root only; "
                          "printed only to a terminal)"));
  // With neither a terminal nor a file the password cannot be recovered later, so the line must
  // give the zlogin command for resetting it. The password must not leak into that text.
  const auto hidden = sso_credential_lines(password, std::nullopt, false, zone);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_THAT(hidden[0], AllOf(HasSubstr("not printed off a terminal and not kept; reset it: "
                                         "zlogin " +
                                         zone.to_string()),
                               Not(HasSubstr("s3cret"))));
  // An unknown password leads to the reset advice even though a handoff path is given and the
  // output is a terminal.
  EXPECT_THAT(sso_credential_lines(std::nullopt, handoff, true, zone),
              ElementsAre(HasSubstr("not recoverable from logs; reset it")));
}

}  // namespace
}  // namespace corveladm::setup
