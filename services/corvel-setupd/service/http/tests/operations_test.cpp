#include "corvel-setupd/service/http/operations.hpp"

#include <gtest/gtest.h>

#include "corvel-base/file.hpp"

namespace corvel::setupd {
namespace {

using Kind = PairOutcome::Kind;

/// Five wrong PINs from `client`: the fifth replaces the PIN, which is given back.
std::string replace_pin(Pairing& pairing, std::string_view client) {
  for (;;) {
    const auto outcome = pairing.try_pair(client, pairing.pin() == "000000" ? "1" : "000000");
    if (outcome.kind == Kind::NewPin) return outcome.text;
    EXPECT_EQ(outcome.kind, Kind::WrongPin);
  }
}

TEST(Console, AnAnnouncementThatComesLateShowsThePinInPlace) {
  const auto dir = TempDir::create().value();
  Ctx ctx;
  ctx.pairing = std::make_shared<Pairing>(std::nullopt);
  ctx.apply_config.banner_to = dir.path() / "console";
  ctx.banner = console::BannerParts{.urls = {"https://192.0.2.1/"}, .fingerprint = "AB:CD"};

  // Two addresses replace the PIN at once, and the announcement of the older replacement is the
  // one that reaches the console last.
  const std::string older = replace_pin(*ctx.pairing, "192.0.2.10");
  const std::string newer = replace_pin(*ctx.pairing, "192.0.2.11");
  ASSERT_NE(older, newer);
  show_newest_pin(ctx);

  const std::string shown = read_file(*ctx.apply_config.banner_to).value();
  EXPECT_NE(shown.find(console::grouped_pin(newer)), std::string::npos) << shown;
  EXPECT_EQ(shown.find(console::grouped_pin(older)), std::string::npos) << shown;
  EXPECT_NE(shown.find("https://192.0.2.1/"), std::string::npos) << shown;
  EXPECT_NE(shown.find("AB:CD"), std::string::npos) << shown;
}

}  // namespace
}  // namespace corvel::setupd
