#include "corvel-setupd/service/console.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd::console {
namespace {

TEST(Console, PageAddressesBracketIpv6AndLeaveOutPort443) {
  EXPECT_EQ(
      page_addresses({"localhost", "::1", "10.0.0.5"}, 443),
      (std::vector<std::string>{"https://localhost/", "https://[::1]/", "https://10.0.0.5/"}));
  EXPECT_EQ(page_addresses({"node0", "node0"}, 8443),
            (std::vector<std::string>{"https://node0:8443/", "https://node0:8443/"}));
}

TEST(Console, TheBannerShowsThePinInTwoGroupsOrSendsTheReaderToTheConsole) {
  const std::string rule(72, '=');
  EXPECT_EQ(banner({"https://localhost/"}, "012345", "AA:BB", false, false),
            "\n" + rule +
                "\n  Corvel Cloud installer\n\n"
                "  On a computer on the same network, open:\n"
                "      https://localhost/\n"
                "\n  When asked, enter this PIN:  012 345\n"
                "\n  Your browser will warn about the certificate. It is this one:\n"
                "      AA:BB\n" +
                rule + "\n");

  const std::string resumed = banner({"https://a/"}, std::nullopt, "AA", true, true);
  EXPECT_NE(resumed.find("  When asked, enter the PIN shown on the machine's console.\n"),
            std::string::npos);
  EXPECT_LT(resumed.find("stays paired; reload its page."), resumed.find("When asked"));
  EXPECT_TRUE(resumed.ends_with(
      "\n  The install media is no longer needed: you can detach it now.\n" + rule + "\n"));
}

TEST(Console, NoticesOfAReplacedPinAndOfAnUnattendedInstall) {
  EXPECT_EQ(grouped_pin("12345"), "12 345");
  EXPECT_EQ(unattended_started("apple-brick", std::nullopt),
            "\nUnattended install started (answers apple-brick).\n");
  const std::string noted = unattended_started("apple-brick", std::string("name it"));
  EXPECT_TRUE(noted.ends_with("Password sign-in is unaffected.\nname it\n"));
  EXPECT_EQ(INSECURE_ISSUER_NOTICE.size(), 204u);

  const auto dir = TempDir::create().value();
  const Path console = dir.path() / "console";
  ASSERT_TRUE(write_console(console, "old banner with more text"));
  announce_new_pin("654321", console);
  EXPECT_EQ(read_file(console).value(),
            "\nToo many wrong PINs were entered. The new PIN is:  654 321\n");
}

}  // namespace
}  // namespace corvel::setupd::console
