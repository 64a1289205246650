#include "corvel-setupd/service/install/handover.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd {
namespace {

TEST(Handoff, ReadsItsThreeFieldsByTheirExactKeys) {
  const auto credential = [](std::string_view text) -> std::string {
    const auto parsed = handover::parse_handoff("sso", text);
    if (!parsed) return "none";
    return fmt::format("{}|{}|{}|{}", parsed->service, parsed->endpoint, parsed->username,
                       parsed->password.expose());
  };
  EXPECT_EQ(credential("# root of sso\r\n# move it\r\nendpoint=https://a\r\nusername=root\r\n"
                       "password=\t two words \r\n"),
            "sso|https://a|root|two words");
  EXPECT_EQ(credential("endpoint=e\nendpoint=f\nusername=u\npassword="), "sso|e|u|");
  EXPECT_EQ(credential("username=u\npassword=p"), "none");
  EXPECT_EQ(credential("endpoint =e\n endpoint=e\n#endpoint=e\nEndpoint=e\nusername=u\npassword=p"),
            "none");
}

TEST(ConsoleUrl, SplitsAUrlAtItsHostAndMovesANamedHostToTheLease) {
  const auto parts = handover::split_url_host("https://admin@192.0.2.10:8443/console");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "192.0.2.10");
  EXPECT_EQ(parts->rest, ":8443/console");
  EXPECT_EQ(handover::split_url_host("https://[2001:db8::5]:443/")->host, "[2001:db8::5]");
  EXPECT_EQ(handover::split_url_host("https://console.example")->rest, "");
  EXPECT_FALSE(handover::split_url_host("console.example/"));

  const std::string_view leases =
      "net0/static:static:10.0.0.5/24\nnet0/v4:dhcp:192.168.1.50/24\nnet0/v6:addrconf:fe80\\:\\:1/"
      "10\n";
  EXPECT_EQ(handover::console_url_by_lease("https://console.example:8443/x", leases),
            "https://192.168.1.50:8443/x");
  EXPECT_EQ(handover::console_url_by_lease("https://10.0.0.5/", leases), std::nullopt);
  EXPECT_EQ(handover::console_url_by_lease("https://console.example/", "net0/a:static:10.0.0.5/24"),
            std::nullopt);
}

}  // namespace
}  // namespace corvel::setupd
