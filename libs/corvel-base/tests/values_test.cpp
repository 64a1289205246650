/*
 * Checks that identifiers, times and addresses read from text print in one canonical form, and
 * that bad text fails with an exact message. A shared template runs each table through the type's
 * own parse and to_string, so a new row needs only an input and its partner. Direct checks cover
 * what such a table cannot, such as random values, arithmetic near the limits and the bounds of
 * address blocks.
 */
#include <gtest/gtest.h>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"

namespace corvel {
namespace {

/// Each text must parse and print as its partner, or fail with its partner as the message.
template <class T>
void expect_readings(std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  for (auto [text, expected] : cases) {
    const auto value = T::parse(text);
    EXPECT_EQ(value ? value->to_string() : value.error().message(), expected) << text;
  }
}

TEST(Uuid, ReadsFourFormsAndSaysWhatIsWrong) {
  constexpr auto ID = "5be1d044-10b1-426f-9247-bb680e5fe0c8";
  // Positions count from 1 over the whole input, prefix included: "urn:uuid:" takes nine and the 6
  // is tenth, so `é` is at 11. Groups count from 0, so the short second group is group 1.
  expect_readings<Uuid>({
      {"5BE1D04410B1426F9247BB680E5FE0C8", ID},
      {"{5be1d044-10b1-426f-9247-bb680e5fe0c8}", ID},
      {"urn:uuid:5be1d044-10b1-426f-9247-bb680e5fe0c8", ID},
      {"urn:uuid:6é", "invalid character: found `é` at 11"},
      {"5be1d044", "invalid length: found 8"},
      {"{5be1d04410b1426f9247bb680e5fe0c8}", "invalid group count: expected 5, found 1"},
      {"5be1d044-10b-1426f-9247-bb680e5fe0c8",
       "invalid group length in group 1: expected 4, found 3"},
  });
  // Two groups and two hyphens take 8 + 1 + 4 + 1 = 14 characters, so index 14 is the version
  // digit.
  EXPECT_EQ(Uuid::random().to_string()[14], '4');
}

TEST(Uuid, ReadsOnlyTheHyphenatedFormWhenAsked) {
  EXPECT_EQ(Uuid::parse_hyphenated("5BE1D044-10b1-426F-9247-bb680e5fe0c8")->to_string(),
            "5be1d044-10b1-426f-9247-bb680e5fe0c8");
  // The last row has the right length and number of hyphens, but its first hyphen stands one place
  // early.
  for (auto text :
       {"5be1d04410b1426f9247bb680e5fe0c8", "{5be1d044-10b1-426f-9247-bb680e5fe0c8}",
        "5be1d044-10b1-426f-9247-bb680e5fe0c", "5be1d044-10b1-426f-9247-bb680e5fe0c8-",
        "5be1d044-10b1-426f-9247-bb680e5fe0g8", "5be1d04-410b1-426f-9247-bb680e5fe0c8"}) {
    EXPECT_FALSE(Uuid::parse_hyphenated(text)) << text;
  }
}

TEST(Time, ReadsRfc3339IntoUtc) {
  expect_readings<Time>({
      {"2024-02-29T23:30:00-01:00", "2024-03-01T00:30:00Z"},
      {"1969-12-31t23:59:59.5z", "1969-12-31T23:59:59.500Z"},
      {"0001-01-01 00:00:00.0000010009Z", "0001-01-01T00:00:00.000001Z"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
      {"9999-12-31T23:30:00-01:00", "+10000-01-01T00:30:00Z"},
      {"+10000-01-01T00:30:00Z", "+10000-01-01T00:30:00Z"},
      {"-0001-12-31T23:00:00Z", "-0001-12-31T23:00:00Z"},
      {"+2024-01-01T00:00:00Z", "input contains invalid characters"},
      {"2017-01-01T00:59:60.25+01:00", "2016-12-31T23:59:60.250Z"},
      {"2100-02-29T00:00:00Z", "input is out of range"},
      {"2024-01-01T00:00:00", "premature end of input"},
      {"2024-01-01T00:00:00.Z", "input contains invalid characters"},
      {"2024-01-01T00:00:00Z ", "trailing input"},
  });
}

TEST(Time, ArithmeticCarriesAndNeverWraps) {
  const Time start = Time::from_unix(10, 900'000'000);
  EXPECT_EQ(start + 200ms, Time::from_unix(11, 100'000'000));
  // 10.9 s less 1.5 s is 9.4 s, and the gap of -1.5 s is cut toward zero, not down to -2.
  EXPECT_EQ((start - 1500ms).seconds_since(start), -1);
  EXPECT_EQ(Time::from_civil({9999, 1, 1}) - start, Duration::max());
  EXPECT_GT(start + seconds(UINT64_MAX), start);
}

TEST(Address, PrintsCanonically) {
  constexpr auto BAD = "invalid IP address syntax";
  // Of two equally long runs of zeros the first is shortened, and a lone zero group is written
  // out. A "::" is refused where eight groups are already given.
  expect_readings<IpAddr>({
      {"10.0.0.255", "10.0.0.255"},
      {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"1:0:2:3:4:5:6::", "1:0:2:3:4:5:6:0"},
      {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
      {"::", "::"},
      {"010.0.0.1", BAD},
      {"1.2.3", BAD},
      {"1::2::3", BAD},
      {"1.2.3.4::", BAD},
      {"1:2:3:4:5:6:7::8", BAD},
      {"fe80::1%eth0", BAD},
      {"", BAD},
  });
  expect_readings<MacAddr>(
      {{"2:8:20:AB:c:d", "02:08:20:ab:0c:0d"}, {"02:08:20:ab:0c", "invalid MAC address syntax"}});
}

TEST(Address, BlocksKnowTheirBounds) {
  const auto block = Cidr::parse("10.1.2.3/22").value();
  // A /22 leaves ten host bits: the third byte, 2, masked with 252 is 0, and filling the host bits
  // gives 3.255.
  EXPECT_EQ(fmt::format("{} {} {}", block.network(), block.last(), block.netmask()),
            "10.1.0.0 10.1.3.255 255.255.252.0");
  EXPECT_TRUE(block.overlaps(Cidr::parse("0.0.0.0/0").value()));
  EXPECT_FALSE(block.overlaps(Cidr::parse("::/0").value()));
  EXPECT_FALSE(Cidr::parse("10.0.0.0/33"));
}

}  // namespace
}  // namespace corvel
