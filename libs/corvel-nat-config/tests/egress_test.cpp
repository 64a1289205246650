/*
 * Checks the egress rules from the bottom up: name normalisation, then patterns, policies and the
 * whole configuration, and last the JSON form. Small helpers flatten a result to one string, so a
 * single comparison covers both success and the exact error text. Inputs that break two rules pin
 * which one is reported first. The JSON tests show that reading normalises names but leaves the
 * limits to `validate`.
 */
#include "corvel-nat-config/egress.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::nat {
namespace {

std::string reason_of(std::string_view name) {
  auto normal = normalize_name(name);
  return normal ? "ok " + *normal : normal.error().message();
}

std::string labels(size_t count, size_t bytes) {
  std::string name;
  for (size_t i = 0; i < count; ++i) name += (i ? "." : "") + std::string(bytes, 'a');
  return name;
}

TEST(NormalizeName, GivesTheNormalFormOrTheFirstReason) {
  // Three labels of 63 with two dots make 191 bytes; a dot and 61 more make 253, the longest name
  // allowed, with no label over 63.
  const std::string name_253 = labels(3, 63) + "." + std::string(61, 'b');
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"Example.COM.", "ok example.com"},
      {"", "is empty"},
      {".", "is empty"},
      {"example.com..", "has an empty label or a label over 63 characters"},
      {".example.com", "has an empty label or a label over 63 characters"},
      {"a..b", "has an empty label or a label over 63 characters"},
      {name_253, "ok " + name_253},
      {name_253 + ".", "ok " + name_253},
      {name_253 + "b", "is longer than 253 characters"},
      {std::string(254, '\xc3'), "is longer than 253 characters"},
      {"bücher.de", "is not ASCII; write an international name in its xn-- form"},
      {std::string(63, 'a') + ".com", "ok " + std::string(63, 'a') + ".com"},
      {std::string(64, 'a') + ".com", "has an empty label or a label over 63 characters"},
      {"a_b.com", "may hold only letters, digits, hyphens and dots"},
      {"a b.com", "may hold only letters, digits, hyphens and dots"},
      {"::1", "may hold only letters, digits, hyphens and dots"},
      {"-a.com", "has a label that starts or ends with a hyphen"},
      {"a.com-", "has a label that starts or ends with a hyphen"},
      {"10.0.0.1", "is an address, not a name"},
      {"example.123", "is an address, not a name"},
      {"7", "is an address, not a name"},
      {"123.example", "ok 123.example"},
  };
  // The trailing dot goes before the length is measured: `name_253` plus a dot is 254 bytes and
  // passes. Length is checked before ASCII, as the 254 non-ASCII bytes show, and only one trailing
  // dot is dropped, so "example.com.." keeps an empty label.
  for (const auto& c : cases) EXPECT_EQ(reason_of(c.name), c.expected) << c.name;
}

TEST(DomainPattern, ParsesWildcardsOnlyAsALeadingPrefix) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"*.Example.com.", "*.example.com"},
      {"example.com", "example.com"},
      {"*.", "\"*.\" is empty"},
      {"", "\"\" is empty"},
      {"*", "\"*\" may hold only letters, digits, hyphens and dots"},
      {"a*.com", "\"a*.com\" may hold only letters, digits, hyphens and dots"},
      {"*.*.example.com", "\"*.*.example.com\" may hold only letters, digits, hyphens and dots"},
      {"*example.com", "\"*example.com\" may hold only letters, digits, hyphens and dots"},
      {"*." + std::string(253, 'a'),
       "\"*." + std::string(253, 'a') + "\" has an empty label or a label over 63 characters"},
  };
  // Errors quote the text as given, "*." included. The prefix is stripped before the length rule:
  // 253 letters after it make 255 bytes, yet the complaint is about the label, not the total.
  for (const auto& c : cases) {
    auto pattern = DomainPattern::parse(c.text);
    EXPECT_EQ(pattern ? pattern->to_string() : pattern.error().message(), c.expected) << c.text;
  }
  EXPECT_EQ(DomainPattern::parse("*.a.b.c")->labels(), 3u);
}

TEST(DomainPattern, MatchesBytesWithoutFolding) {
  auto exact = DomainPattern::parse("example.com").value();
  auto wild = DomainPattern::parse("*.example.com").value();
  EXPECT_TRUE(exact.matches("example.com"));
  EXPECT_FALSE(exact.matches("Example.com"));
  // A host that has not been through `normalize_name` can miss a deny pattern as readily as an
  // allow pattern.
  EXPECT_FALSE(exact.matches("example.com."));
  EXPECT_FALSE(exact.matches("www.example.com"));
  EXPECT_TRUE(wild.matches("www.example.com"));
  EXPECT_TRUE(wild.matches("a.b.example.com"));
  EXPECT_FALSE(wild.matches("example.com"));
  // The dot before the suffix must be there, with at least one byte in front of it, so neither
  // "badexample.com" nor ".example.com" matches.
  EXPECT_FALSE(wild.matches("badexample.com"));
  EXPECT_FALSE(wild.matches(".example.com"));
  EXPECT_FALSE(wild.matches("www.example.com."));
}

std::string policy_verdict(const std::vector<std::string>& allow,
                           const std::vector<std::string>& deny) {
  auto policy = DomainPolicy::parse(allow, deny);
  return policy ? "ok" : policy.error().message();
}

// The names are distinct, so a list of 33 breaks the count rule and not the rule against repeats.
std::vector<std::string> names(size_t count) {
  std::vector<std::string> list;
  for (size_t i = 0; i < count; ++i) list.push_back(fmt::format("n{}.example.com", i));
  return list;
}

TEST(DomainPolicy, ParseReportsTheFirstBrokenRule) {
  struct Case {
    std::vector<std::string> allow, deny;
    std::string expected;
  } cases[] = {
      {names(32), names(32), "ok"},
      {names(33), {}, "`allow_out_domains` has 33 entries and the limit is 32"},
      {{}, names(33), "`deny_out_domains` has 33 entries and the limit is 32"},
      {{"a.com", "b.com", "A.com.", "b.com"},
       {},
       "`allow_out_domains` names \"a.com\" more than once"},
      {{}, {"*.x.org", "*.X.org"}, "`deny_out_domains` names \"*.x.org\" more than once"},
      {{"x.org", "*.x.org"}, {}, "ok"},
      {{"Bad_.com"},
       {"also bad"},
       "`allow_out_domains` entry \"Bad_.com\" may hold only letters, "
       "digits, hyphens and dots"},
      {{"ok.com"},
       {"also bad"},
       "`deny_out_domains` entry \"also bad\" may hold only letters, "
       "digits, hyphens and dots"},
      {{"com"},
       {},
       "`allow_out_domains` entry \"com\" covers a whole top-level domain; name a "
       "domain below it"},
      {{"*.Com"},
       {},
       "`allow_out_domains` entry \"*.com\" covers a whole top-level domain; name "
       "a domain below it"},
      // The single label is reported only once the deny list has passed its own count rule.
      {{"com"}, names(33), "`deny_out_domains` has 33 entries and the limit is 32"},
      {{"co.uk"}, {"com"}, "ok"},
      {{"a.com"}, {"a.com"}, "ok"},
  };
  // Repeats are found on the normal form: "A.com." equals "a.com" and is reported as the latter,
  // while "x.org" and "*.x.org" are different patterns. The single-label rule holds for the allow
  // list alone, so denying "com" is fine, and one name may stand in both lists.
  for (const auto& c : cases) EXPECT_EQ(policy_verdict(c.allow, c.deny), c.expected);
}

TEST(DomainPolicy, DenyWinsAndNothingIsPermittedWithoutAnAllow) {
  auto policy =
      DomainPolicy::parse({"*.example.com", "api.other.org"}, {"bad.example.com", "*.io"}).value();
  EXPECT_TRUE(policy.permits("www.example.com"));
  EXPECT_TRUE(policy.permits("api.other.org"));
  // The wildcard allows this name, but the exact deny pattern overrides it.
  EXPECT_FALSE(policy.permits("bad.example.com"));
  EXPECT_FALSE(policy.permits("example.com"));
  EXPECT_FALSE(DomainPolicy::parse({"a.io"}, {"*.io"})->permits("a.io"));
  EXPECT_FALSE(DomainPolicy::parse({"a.io"}, {"a.io"})->permits("a.io"));
  EXPECT_FALSE(DomainPolicy{}.permits("a.io"));
  // A deny list that does not match permits nothing by itself; an allow match is still needed.
  EXPECT_FALSE(DomainPolicy::parse({}, {"x.io"})->permits("a.io"));
}

EgressSource source(std::string_view address) {
  return {.source = Ipv4Addr::parse(address).value()};
}

TEST(EgressConfig, ValidateReportsTheFirstBrokenRule) {
  const auto resolver = Ipv4Addr::parse("10.0.0.53").value();
  auto verdict = [](const EgressConfig& config) {
    auto checked = config.validate();
    return checked ? std::string("ok") : checked.error().message();
  };

  // One configuration is altered step by step. Each broken rule is mended before the next is
  // tried, since `validate` reports only the first.
  EgressConfig config{.upstream_resolvers = {resolver}};
  EXPECT_EQ(verdict(config), "ok");
  config.upstream_resolvers.assign(5, resolver);
  EXPECT_EQ(verdict(config), "egress names 5 upstream resolvers; it needs 1 to 4");
  // Four copies of one resolver pass: their number counts, not whether they differ.
  config.upstream_resolvers.assign(4, resolver);
  EXPECT_EQ(verdict(config), "ok");
  EXPECT_EQ(verdict({}), "egress names 0 upstream resolvers; it needs 1 to 4");

  // The addresses 0 to 256 all differ, so only the cap is broken; dropping one leaves exactly 256.
  for (uint32_t i = 0; i < 257; ++i) config.sources.push_back({.source = Ipv4Addr{i}});
  EXPECT_EQ(verdict(config), "egress lists 257 sources, over the 256 cap");
  config.sources.pop_back();
  EXPECT_EQ(verdict(config), "ok");

  config.sources = {source("10.0.0.2"), source("10.0.0.3"), source("10.0.0.2")};
  // Only one of the two equal sources has an id, and they still count as the same: the address
  // alone decides.
  config.sources[0].sandbox_id = Uuid::random();
  EXPECT_EQ(verdict(config), "egress lists source 10.0.0.2 twice");

  config.sources.pop_back();
  config.sources[1].domains.allow = {DomainPattern::parse("org").value()};
  EXPECT_EQ(verdict(config),
            "egress source 10.0.0.3: `allow_out_domains` entry \"org\" covers a whole top-level "
            "domain; name a domain below it");

  config.sources[1].domains = {};
  // The same network 32 times is accepted, as repeats are not looked for. The IPv6 entry added
  // next counts towards the same limit and makes 33.
  config.sources[0].deny_out.assign(32, IpNetwork::parse("10.9.0.0/16").value());
  EXPECT_EQ(verdict(config), "ok");
  config.sources[0].deny_out.push_back(IpNetwork::parse("::/0").value());
  EXPECT_EQ(verdict(config), "egress source 10.0.0.2 has too many CIDR denies");
}

TEST(EgressConfig, ReadsWithoutValidatingAndWritesItsOwnForm) {
  std::string allow;
  // Forty names exceed the limit of 32, so the read below succeeds only because it does not
  // validate.
  for (int i = 0; i < 40; ++i) allow += fmt::format("{}\"N{}.Example.com.\"", i ? "," : "", i);
  // The members "extra" and "other" are unknown and skipped. The first source leaves out its id
  // and both deny lists, which read as absent and empty.
  auto config = record::from_json<EgressConfig>(
      R"({"upstream_resolvers":["10.0.0.53"],"extra":1,"sources":[)"
      R"({"source":"10.0.0.2","domains":{"allow":[)" +
      allow +
      R"(],"other":[]}},)"
      R"({"sandbox_id":"{01234567-89AB-cdef-0123-456789ABCDEF}","source":"10.0.0.3",)"
      R"("domains":{},"deny_out":["10.0.0.1/255.0.0.0","fd00::/8","192.0.2.1"]}]})");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->sources[0].domains.allow[39].to_string(), "n39.example.com");
  EXPECT_THAT(config->validate().error().message(), testing::HasSubstr("has 40 entries"));

  config->sources[0].domains.allow.resize(1);
  EXPECT_EQ(
      record::to_json(*config),
      R"({"upstream_resolvers":["10.0.0.53"],"sources":[)"
      R"({"source":"10.0.0.2","domains":{"allow":["n0.example.com"],"deny":[]},"deny_out":[]},)"
      R"({"sandbox_id":"01234567-89ab-cdef-0123-456789abcdef","source":"10.0.0.3",)"
      R"("domains":{"allow":[],"deny":[]},"deny_out":["10.0.0.1/8","fd00::/8","192.0.2.1/32"]}]})");
}

TEST(EgressConfig, ReadingRefusesWhatTheRecordsCannotHold) {
  struct Case {
    std::string json, message;
  } cases[] = {
      {R"({"sources":[]})", "missing field `upstream_resolvers`"},
      {R"({"upstream_resolvers":[]})", "missing field `sources`"},
      {R"({"upstream_resolvers":[],"sources":[{"domains":{}}]})", "missing field `source`"},
      {R"({"upstream_resolvers":[],"sources":[{"source":"10.0.0.1"}]})", "missing field `domains`"},
      {R"({"upstream_resolvers":[],"sources":[],"sources":[]})", "duplicate field `sources`"},
      {R"({"upstream_resolvers":[],"sources":[[null,"10.0.0.1"]]})",
       "invalid length 2, expected struct EgressSource with 4 elements"},
      {R"([[]])", "invalid length 1, expected struct EgressConfig with 2 elements"},
      {R"({"upstream_resolvers":["10.0.0.256"],"sources":[]})", "IPv4 address"},
      {R"({"upstream_resolvers":[],"sources":[{"source":"10.0.0.1","domains":{"allow":["*."]}}]})",
       "\"*.\" is empty"},
      {R"({"upstream_resolvers":[],"sources":[{"sandbox_id":"nope","source":"10.0.0.1","domains":{}}]})",
       "UUID parsing failed"},
      {R"({"upstream_resolvers":[],"sources":[{"source":"10.0.0.1","domains":{},"deny_out":["10.0.0.0/33"]}]})",
       "invalid address: 10.0.0.0/33"},
      {R"(7)", "struct EgressConfig"},
  };
  // Messages are matched in part, since the reader adds the line and column after them.
  for (const auto& c : cases) {
    auto config = record::from_json<EgressConfig>(c.json);
    ASSERT_FALSE(config) << c.json;
    EXPECT_THAT(config.error().message(), testing::HasSubstr(c.message)) << c.json;
  }
  // In array form, trailing elements that may be absent can be left off: the source stops after
  // `domains`, with three of four, and the empty array for `domains` omits both lists. Two
  // elements fail in the table above because `domains` is required.
  EXPECT_TRUE(record::from_json<EgressConfig>(R"([[],[[null,"10.0.0.1",[]]]])"));
  // Members of any name are skipped, but the value must still have the shape of a record, so a
  // bare number fails.
  EXPECT_TRUE(record::from_json<EgressRuntime>(R"({"anything":[1,2]})"));
  EXPECT_THAT(record::from_json<EgressRuntime>("7").error().message(),
              testing::HasSubstr("struct EgressRuntime"));
}

}  // namespace
}  // namespace corvel::nat
