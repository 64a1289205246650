/*
 * Checks the zone document's JSON both ways: the compact form byte for byte, the array form, and
 * the texts of refusals; then the denial words and records. `DOCUMENT` is shared: one test
 * compares output with it and another edits copies of it, so a change to its text touches both.
 */
#include "corvel-nat-config/nat_zone_config.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-nat-config/egress_denial.hpp"
#include "corvel-record/json.hpp"

namespace corvel::nat {
namespace {

using testing::HasSubstr;

// Written exactly as `to_json` writes it: declaration order, no whitespace, no `egress`. Only
// types are checked, so a tab and quotes in a name, an empty name, host bits below a prefix and a
// low port above the high one are all accepted.
const std::string DOCUMENT =
    R"({"schema_version":1,"nat_gateway_id":"0b2f6c1e-8d3a-4c5e-9f70-1a2b3c4d5e6f",)"
    R"("generation":7,"placement_epoch":3,"internal_interface":"net0\t\"in\"",)"
    R"("external_interface":"","public_address":"2001:db8::1","vpc_cidrs":["10.0.0.1/8"],)"
    R"("snat_sources":[],"forbidden_dst":["169.254.169.254/32"],"state_max":65536,)"
    R"("port_range":[9000,1000],"internal_mtu":8500,"external_mtu":1500})";

TEST(NatZoneConfig, WritesCompactJsonThatReadsBackToTheSameBytes) {
  auto config = from_json(DOCUMENT).value();
  EXPECT_EQ(config.vpc_cidrs[0].to_string(), "10.0.0.1/8");
  EXPECT_EQ(config.port_range.first, 9000);
  EXPECT_EQ(config.port_range.second, 1000);
  EXPECT_FALSE(config.egress);
  EXPECT_EQ(to_json(config).value(), DOCUMENT);

  auto with_null = DOCUMENT;
  // Goes in before the closing brace. A null `egress` reads as absent and so is left out again;
  // the newline added at the end is accepted, unlike the "x" refused further down.
  with_null.insert(with_null.size() - 1, R"(,"egress":null)");
  EXPECT_EQ(to_json(from_json(with_null + "\n").value()).value(), DOCUMENT);

  config.egress = EgressConfig{.upstream_resolvers = {Ipv4Addr{0x0a000035}}};
  config.internal_interface = "\x01\x7f\u00e9";
  auto written = to_json(config).value();
  // The control byte 0x01 is escaped, while 0x7f and the accented letter are written as they are.
  // The raw string holds the six characters of the escape; the ordinary string after it holds the
  // bytes themselves.
  EXPECT_THAT(written, HasSubstr(R"("internal_interface":"\u0001)"
                                 "\x7f\u00e9\""));
  EXPECT_THAT(written, HasSubstr(R"("egress":{"upstream_resolvers":["10.0.0.53"],"sources":[]}})"));
  EXPECT_EQ(to_json(from_json(written).value()).value(), written);
}

TEST(NatZoneConfig, ReadsTheArrayFormWithOrWithoutEgress) {
  // Left without its closing bracket, so that the array can end at 14 elements or take `egress` as
  // the 15th.
  const std::string fourteen =
      R"([1,"0B2F6C1E8D3A4C5E9F701A2B3C4D5E6F",7,3,"a","b","10.0.0.9",["10.0.0.1"],[],[],1,[1,2],)"
      R"(1500,1500)";
  auto config = from_json(fourteen + "]").value();
  EXPECT_EQ(config.nat_gateway_id.to_string(), "0b2f6c1e-8d3a-4c5e-9f70-1a2b3c4d5e6f");
  EXPECT_EQ(config.vpc_cidrs[0].to_string(), "10.0.0.1/32");
  EXPECT_FALSE(config.egress);
  EXPECT_TRUE(from_json(fourteen + R"(,{"upstream_resolvers":[],"sources":[]}])")->egress);
}

TEST(NatZoneConfig, RefusesWithTheMessageAndPosition) {
  // `from` must occur in `DOCUMENT`: otherwise `find` gives `npos` and `replace` throws
  // `std::out_of_range`.
  auto replaced = [](std::string_view from, std::string_view to) {
    std::string text = DOCUMENT;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  std::string without_generation_and_state_max = replaced("\"generation\":7,", "");
  // The member is 18 characters long: 11 for the quoted key, then the colon, five digits and the
  // comma. With two fields gone, the one declared first is reported.
  without_generation_and_state_max.erase(without_generation_and_state_max.find("\"state_max\""),
                                         18);
  struct Case {
    std::string json, message;
  } cases[] = {
      {replaced("\"state_max\"", "\"State_max\""),
       "unknown field `State_max`, expected one of `schema_version`, `nat_gateway_id`, "
       "`generation`, `placement_epoch`, `internal_interface`, `external_interface`, "
       "`public_address`, `vpc_cidrs`, `snat_sources`, `forbidden_dst`, `state_max`, "
       "`port_range`, `internal_mtu`, `external_mtu`, `egress` at line 1 column"},
      {replaced("\"generation\":7,", "\"generation\":7,\"generation\":7,"),
       "duplicate field `generation`"},
      {without_generation_and_state_max, "missing field `generation` at line 1 column"},
      {replaced("\"schema_version\":1", "\"schema_version\":65536"), "u16"},
      {replaced("\"schema_version\":1", "\"schema_version\":-1"), "u16"},
      {replaced("\"generation\":7", "\"generation\":1.5"), "u64"},
      {replaced("10.0.0.1/8", "10.0.0.0/33"), "invalid address: 10.0.0.0/33"},
      {replaced("2001:db8::1", "10.0.0.0/8"), "IP address"},
      {replaced("[9000,1000]", "[9000]"), "a tuple of size 2"},
      {replaced("0b2f6c1e", "xb2f6c1e"), "UUID parsing failed"},
      {DOCUMENT + "x", "trailing characters at line 1 column"},
      {R"([1,"0b2f6c1e-8d3a-4c5e-9f70-1a2b3c4d5e6f",7,3,"a","b","10.0.0.9",[],[],[],1,[1,2],1])",
       "invalid length 13, expected struct NatZoneConfig with 15 elements"},
      {"\"text\"", "struct NatZoneConfig"},
      {"{", "EOF while parsing an object at line 1 column 1"},
  };
  // 65536 is one above the largest 16-bit value. Thirteen array elements are refused where 14
  // pass, because only the last field, `egress`, may be missing.
  for (const auto& c : cases) {
    auto config = from_json(c.json);
    ASSERT_FALSE(config) << c.json;
    EXPECT_THAT(config.error().message(), HasSubstr(c.message)) << c.json;
  }
}

TEST(Denial, ParsesOnlyTheExactMeansAndNormalDestinations) {
  EXPECT_EQ(parse_denial_via("tls"), DenialVia::Tls);
  // "unknown" is the JSON word for `DenialVia::Unknown`, yet here it gives no value, like any
  // other unlisted word.
  for (auto text : {"DNS", "https", "", " dns", "dns\n", "unknown"}) {
    EXPECT_EQ(parse_denial_via(text), std::nullopt) << text;
  }

  EXPECT_EQ(Destination::make("Api.Example.COM.")->to_string(), "api.example.com");
  EXPECT_EQ(Destination::try_from("Api.Example.COM.").error().message(), "is not in normal form");
  EXPECT_EQ(Destination::try_from("api.example.com")->to_string(), "api.example.com");
  EXPECT_EQ(Destination::try_from("").error().message(), "is empty");
  EXPECT_EQ(Destination::try_from("10.1.2.3").error().message(), "is an address, not a name");

  auto batch = record::from_json<EgressDenialBatch>(
      R"({"denials":[{"destination":"A.example.com","count":3,"via":"dns"}]})");
  ASSERT_TRUE(batch) << batch.error().message();
  // Reading from JSON normalises as `make` does; `try_from` would refuse the capital letter.
  EXPECT_EQ(batch->denials[0].destination.to_string(), "a.example.com");
  EXPECT_THAT(record::from_json<EgressDenial>("1").error().message(),
              HasSubstr("struct EgressDenial"));
  EXPECT_THAT(record::from_json<EgressDenialBatch>("1").error().message(),
              HasSubstr("struct EgressDenialBatch"));
}

}  // namespace
}  // namespace corvel::nat
