#include "corveladm/setup/delegation.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveladm/setup/tests/dns_fake.hpp"

namespace corveladm::setup {
namespace {

using namespace testing;
using corvel::config::DelegationPreflightEvidence;

constexpr std::string_view RESOLVER = "192.0.2.1";
constexpr std::string_view PARENT_A = "198.51.100.1";
constexpr std::string_view PARENT_B = "198.51.100.2";

/// A resolver that lists two servers for example.com and knows both addresses.
FakeDns parent_zone() {
  FakeDns dns;
  dns.answer(std::string(RESOLVER), "example.com", dns_wire::TYPE_NS,
             reply({.answers = {ns_record("example.com", "a.ns.example.net"),
                                ns_record("example.com", "b.ns.example.net")}}));
  dns.answer(std::string(RESOLVER), "a.ns.example.net", dns_wire::TYPE_A,
             reply({.answers = {a_record("a.ns.example.net", PARENT_A)}}));
  dns.answer(std::string(RESOLVER), "b.ns.example.net", dns_wire::TYPE_A,
             reply({.answers = {a_record("b.ns.example.net", PARENT_B)}}));
  return dns;
}

/// The referral that matches the plan.
Sections referral() {
  return {.authority = {ns_record("dc.example.com", "ns1.dc.example.com"),
                        ns_record("dc.example.com", "ns2.dc.example.com")},
          .additional = {a_record("ns1.dc.example.com", "203.0.113.10"),
                         a_record("ns2.dc.example.com", "203.0.113.11")}};
}

Result<DelegationPreflightEvidence> preflight(FakeDns& dns, const DnsGenesis& plan = genesis()) {
  corvel::ManualClock clock(Time::from_unix(1767000000, 250'000'000));
  return delegation_preflight(plan.dns, IpAddr::parse(RESOLVER).value(), dns.ask(), clock);
}

TEST(DelegationPreflight, JudgesEachParentServersReferral) {
  const auto with = [](std::function<void(Sections&)> change) {
    auto sections = referral();
    change(sections);
    return Result<dns_wire::Message>(reply(std::move(sections)));
  };
  const struct {
    std::string_view what;
    Result<dns_wire::Message> parent_says;
    std::optional<std::string> detail;
  } cases[] = {
      {"the plan's delegation", with([](auto&) {}), std::nullopt},
      {"names in another case, twice, in the answer section", with([](Sections& s) {
         s.answers = {ns_record("dc.example.com", "NS2.DC.example.com.")};
         s.authority.push_back(ns_record("dc.example.com", "Ns1.dc.example.com"));
       }),
       std::nullopt},
      {"no glue", with([](Sections& s) { s.additional.clear(); }), std::nullopt},
      {"an extra nameserver",
       with([](Sections& s) { s.authority.push_back(ns_record("dc.example.com", "ns3.other")); }),
       R"(unexpected NS: ["ns3.other"])"},
      {"a wrong glue address, a missing and an extra nameserver", with([](Sections& s) {
         s.authority = {ns_record("dc.example.com", "ns1.dc.example.com"),
                        ns_record("dc.example.com", "ns0.dc.example.com")};
         s.additional[0] = a_record("ns1.dc.example.com", "203.0.113.99");
       }),
       R"(missing NS: ["ns2.dc.example.com"]; unexpected NS: ["ns0.dc.example.com"]; )"
       "ns1.dc.example.com glue 203.0.113.99 != expected 203.0.113.10"},
      {"a refusal", with([](Sections& s) { s.rcode = 5; }), "parent server answered REFUSED"},
      {"silence", fail("query to 198.51.100.1:53 timed out"),
       "querying parent server directly: query to 198.51.100.1:53 timed out"},
  };
  for (const auto& c : cases) {
    auto dns = parent_zone();
    dns.answer(std::string(PARENT_A), "dc.example.com", dns_wire::TYPE_NS, c.parent_says);
    dns.answer(std::string(PARENT_B), "dc.example.com", dns_wire::TYPE_NS, reply(referral()));
    const auto evidence = preflight(dns);
    ASSERT_TRUE(evidence) << c.what << ": " << evidence.error().joined();
    ASSERT_EQ(evidence->servers.size(), 2u) << c.what;
    const auto& check = evidence->servers[0];
    EXPECT_EQ(check.server, "a.ns.example.net.") << c.what;
    EXPECT_EQ(check.queried_address, PARENT_A) << c.what;
    EXPECT_EQ(check.detail, c.detail) << c.what;
    EXPECT_EQ(check.passed, !c.detail) << c.what;
    EXPECT_TRUE(evidence->servers[1].passed) << c.what;
    EXPECT_EQ(evidence->passed, !c.detail) << c.what;
  }
}

TEST(DelegationPreflight, RecordsWhatTheReferralShowed) {
  auto dns = parent_zone();
  auto sections = referral();
  sections.authority.push_back(ns_record("dc.example.com", "NS1.dc.example.com."));
  dns.answer(std::string(PARENT_A), "dc.example.com", dns_wire::TYPE_NS, reply(sections));
  dns.answer(std::string(PARENT_B), "dc.example.com", dns_wire::TYPE_NS, reply(referral()));
  const auto evidence = preflight(dns).value();

  EXPECT_EQ(evidence.domain, "dc.example.com");
  EXPECT_EQ(evidence.checked_at, "2025-12-29T09:20:00.250+00:00");
  EXPECT_EQ(corvel::record::to_json(evidence.servers[0]),
            R"({"server":"a.ns.example.net.","queried_address":"198.51.100.1",)"
            R"("observed_ns":["ns1.dc.example.com","ns2.dc.example.com"],)"
            R"("observed_glue":[{"fqdn":"ns1.dc.example.com","address":"203.0.113.10"},)"
            R"({"fqdn":"ns2.dc.example.com","address":"203.0.113.11"}],"passed":true})");
  // The resolver is asked with recursion, each parent server without.
  ASSERT_EQ(dns.asked.size(), 5u);
  EXPECT_TRUE(dns.asked[0].recursion_desired);
  EXPECT_EQ(dns.asked[2].server, PARENT_A);
  EXPECT_FALSE(dns.asked[2].recursion_desired);
}

TEST(DelegationPreflight, FailsTheServerWhoseAddressCannotBeFound) {
  auto dns = parent_zone();
  dns.answer(std::string(RESOLVER), "a.ns.example.net", dns_wire::TYPE_A,
             reply({.answers = {aaaa_record("a.ns.example.net", "2001:db8::1")}}));
  dns.answer(std::string(RESOLVER), "b.ns.example.net", dns_wire::TYPE_A,
             fail("query to 192.0.2.1:53 timed out"));
  const auto evidence = preflight(dns).value();
  EXPECT_FALSE(evidence.passed);
  EXPECT_EQ(evidence.servers[0].detail, "parent server name resolved to no addresses");
  EXPECT_EQ(evidence.servers[1].detail,
            "resolving parent server address: query to 192.0.2.1:53 timed out");
  EXPECT_FALSE(evidence.servers[1].queried_address);
}

TEST(DelegationPreflight, NeedsAParentZoneThatHasServers) {
  FakeDns silent;
  auto orphan = genesis();
  orphan.dns.parent_zone.reset();
  const auto alone = preflight(silent, orphan).value();
  ASSERT_EQ(alone.servers.size(), 1u);
  EXPECT_EQ(alone.servers[0].server, "-");
  EXPECT_EQ(alone.servers[0].detail, "the domain has no parent zone to check");
  EXPECT_FALSE(alone.passed);
  EXPECT_TRUE(silent.asked.empty());

  FakeDns empty;
  empty.answer(std::string(RESOLVER), "example.com", dns_wire::TYPE_NS, reply({.rcode = 3}));
  const auto unlisted = preflight(empty).value();
  ASSERT_EQ(unlisted.servers.size(), 1u);
  EXPECT_EQ(unlisted.servers[0].server, "example.com");
  EXPECT_EQ(unlisted.servers[0].queried_address, RESOLVER);
  EXPECT_EQ(unlisted.servers[0].detail,
            "resolver 192.0.2.1 returned no NS records for the parent zone");

  const auto unanswered = preflight(silent);
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error().joined(),
            "discovering NS of parent zone example.com: query to 192.0.2.1:53 timed out");

  auto misnamed = genesis();
  misnamed.dns.domain = "dc..example.com";
  EXPECT_TRUE(preflight(silent, misnamed)
                  .error()
                  .message()
                  .starts_with(R"(parsing name "dc..example.com": )"));
}

struct Gate {
  TempDir folder = TempDir::create().value();
  EvidenceFile evidence{folder.path() / "log" / "evidence.json", false};
  std::ostringstream out, err;

  Result<> run(FakeDns& dns, bool force, std::vector<std::string> resolvers = {"192.0.2.1"},
               const DnsGenesis& genesis = testing::genesis()) {
    return run_delegation_preflight_gate(genesis, resolvers, force, dns.ask(), evidence, out, err);
  }
};

TEST(DelegationGate, PrintsTheChecksAndRecordsThemBeforeItsVerdict) {
  auto dns = parent_zone();
  auto wrong = referral();
  wrong.additional[1] = a_record("ns2.dc.example.com", "203.0.113.12");
  dns.answer(std::string(PARENT_A), "dc.example.com", dns_wire::TYPE_NS, reply(referral()));
  dns.answer(std::string(PARENT_B), "dc.example.com", dns_wire::TYPE_NS, reply(wrong));

  Gate refused;
  const auto verdict = refused.run(dns, false);
  ASSERT_FALSE(verdict);
  EXPECT_EQ(verdict.error().message(),
            fmt::format("the parent zone's delegation does not match the plan (see the checks "
                        "above and {}). Create/fix the NS + glue records shown in the plan "
                        "preview, wait for them to propagate, and re-run — or pass "
                        "--force-skip-dns-preflight if you know they are still propagating",
                        refused.evidence.path.string()));
  EXPECT_EQ(refused.out.str(),
            fmt::format("== DNS delegation preflight: dc.example.com (parent example.com) ==\n"
                        "  ok    a.ns.example.net.\n"
                        "  FAIL  b.ns.example.net. — ns2.dc.example.com glue 203.0.113.12 != "
                        "expected 203.0.113.11\n"
                        "  evidence: {}\n",
                        refused.evidence.path.string()));
  const auto written = refused.evidence.read();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->delegation.servers.size(), 2u);
  EXPECT_TRUE(written->serving.empty());

  Gate forced;
  ASSERT_TRUE(forced.run(dns, true));
  EXPECT_TRUE(forced.out.str().ends_with(
      "WARNING: --force-skip-dns-preflight: proceeding past a failed delegation preflight; DNS "
      "and certificate issuance WILL fail until the parent delegation matches the plan\n"));
}

TEST(DelegationGate, GoesOnWhenTheEvidenceCannotBeWritten) {
  auto dns = parent_zone();
  dns.answer(std::string(PARENT_A), "dc.example.com", dns_wire::TYPE_NS, reply(referral()));
  dns.answer(std::string(PARENT_B), "dc.example.com", dns_wire::TYPE_NS, reply(referral()));
  Gate gate;
  corvel::write_atomic(gate.folder.path() / "log", "a file where the folder would be").value();
  ASSERT_TRUE(gate.run(dns, false));
  EXPECT_TRUE(gate.err.str().starts_with(
      fmt::format("warning: could not persist DNS preflight evidence: creating {}: ",
                  gate.folder.path() / "log")))
      << gate.err.str();
  EXPECT_EQ(gate.out.str().find("evidence:"), std::string::npos);
}

TEST(DelegationGate, SkipsItselfOrRefusesBeforeAskingAnything) {
  FakeDns silent;
  auto hosted = genesis();
  hosted.dns.provider = corvel::config::DnsProviderPlan{
      .kind = corvel::config::DnsProviderKind::GandiLivedns, .zone = "example.com"};
  Gate skipped;
  ASSERT_TRUE(skipped.run(silent, false, {}, hosted));
  EXPECT_EQ(skipped.out.str(),
            "== DNS delegation preflight: skipped (gandi-livedns is authoritative for "
            "example.com) ==\n");
  EXPECT_FALSE(std::filesystem::exists(skipped.evidence.path));

  Gate misaddressed;
  EXPECT_EQ(misaddressed.run(silent, false, {"resolver.example"}).error().chain().front(),
            "parsing resolver address `resolver.example`");
  EXPECT_EQ(misaddressed.out.str(), "");
  EXPECT_TRUE(silent.asked.empty());

  Gate unanswered;
  EXPECT_EQ(unanswered.run(silent, true).error().chain().front(), "run the delegation preflight");
}

}  // namespace
}  // namespace corveladm::setup
