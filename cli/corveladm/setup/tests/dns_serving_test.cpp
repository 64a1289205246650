/*
 * Runs the check that the DNS edge server really serves the zone, against scripted DNS answers, a
 * scripted health document and a clock that moves only when the code waits. The admin interface is
 * asked for the zone's SOA first, with retries; only if that succeeds is the health document
 * fetched, and each nameserver is then judged by whether its address is listed as bound. The later
 * tests wrap this in the qualification step, which prints the checks, writes them to an evidence
 * file and turns them into a verdict that can be forced.
 */
#include "corveladm/setup/dns_serving.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "corveladm/setup/tests/dns_fake.hpp"

namespace corveladm::setup {
namespace {

using namespace testing;

constexpr std::string_view ADMIN = "10.0.0.53";
constexpr std::string_view HEALTH_URL = "http://10.0.0.53:8053/v1/health";

/// corvel-dnsedge0 as the test scripts it: its SOA answer, and its health document or failure.
struct Edge {
  FakeDns dns;
  // By default both nameserver addresses of `genesis()` are bound, so an unchanged Edge passes
  // every check.
  Result<std::string> health = std::string(R"({"external_bound":["203.0.113.10","203.0.113.11"]})");
  std::vector<std::string> fetched;
  corvel::ManualClock clock;

  // The zone is served from the start; a test calls `serves` again to replace this answer.
  Edge() { serves(reply({.answers = {soa_record("dc.example.com", 2026010101)}})); }

  void serves(Result<dns_wire::Message> answer) {
    dns.answer(std::string(ADMIN), "dc.example.com", dns_wire::TYPE_SOA, std::move(answer));
  }

  // The probes point back into this Edge for the answers, the log of fetches and the clock, so it
  // has to stay alive and in place while they are used.
  ServingProbes probes() {
    return {.ask = dns.ask(),
            .get =
                [this](const std::string& url) {
                  fetched.push_back(url);
                  return health;
                },
            .clock = &clock};
  }

  std::vector<ServingCheck> verify(const DnsGenesis& genesis = testing::genesis()) {
    return verify_serving(genesis, probes());
  }
};

TEST(VerifyServing, ChecksTheAdminInterfaceThenEveryNameserver) {
  Edge edge;
  const auto checks = edge.verify();
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].server, "corvel-dnsedge0 admin-network interface @ 10.0.0.53");
  EXPECT_TRUE(checks[0].passed);
  EXPECT_EQ(checks[0].detail, "SOA serial 2026010101");
  EXPECT_EQ(checks[1].server, "ns1.dc.example.com @ 203.0.113.10");
  EXPECT_TRUE(checks[1].passed);
  EXPECT_EQ(checks[1].detail, "listener bound on dnsedge0");
  EXPECT_TRUE(checks[2].passed);
  // One question in all: the nameservers' external addresses are not queried, only looked up in
  // the health document.
  EXPECT_EQ(edge.dns.asked.size(), 1u);
  EXPECT_FALSE(edge.dns.asked[0].recursion_desired);
  // A single fetch covers both nameservers.
  EXPECT_EQ(edge.fetched, std::vector<std::string>{std::string(HEALTH_URL)});
  // A first answer that passes costs no waiting.
  EXPECT_EQ(edge.clock.monotonic(), Duration::zero());
}

TEST(VerifyServing, AsksEveryThreeSecondsForTwoMinutesAndThenJudgesTheNameserversUnqualified) {
  // Three ways to fail: an error code (5 is REFUSED), a successful reply with no SOA record, and
  // no reply. Each is retried alike, and the last outcome becomes the detail.
  for (const auto& [answer, detail] :
       {std::pair{Result<dns_wire::Message>(reply({.rcode = 5})), "answered REFUSED"},
        std::pair{Result<dns_wire::Message>(reply({})), "NoError without an SOA answer"},
        std::pair{Result<dns_wire::Message>(fail("query to 10.0.0.53:53 timed out")),
                  "query to 10.0.0.53:53 timed out"}}) {
    Edge edge;
    edge.serves(answer);
    const auto checks = edge.verify();
    // One question at the start and one after each of 120 / 3 = 40 waits makes 41, so the deadline
    // itself still gets an attempt.
    EXPECT_EQ(edge.dns.asked.size(), 41u) << detail;  // at 0, 3, ..., 120 seconds
    EXPECT_EQ(edge.clock.monotonic(), std::chrono::seconds(120));
    EXPECT_FALSE(checks[0].passed);
    EXPECT_EQ(checks[0].detail, detail);
    // With the admin interface failing, the health document is not even fetched, and the
    // nameservers fail with a reason of their own instead of being left out.
    EXPECT_TRUE(edge.fetched.empty());
    for (size_t i = 1; i < checks.size(); ++i) {
      EXPECT_FALSE(checks[i].passed);
      EXPECT_EQ(checks[i].detail,
                "not qualified: the admin-network interface is not serving dc.example.com");
    }
  }
}

TEST(VerifyServing, JudgesEachNameserverByTheHealthDocument) {
  const struct {
    Result<std::string> health;
    std::string_view ns1, ns2;
  } cases[] = {
      {R"({"external_bound":["203.0.113.11"],"version":"1"})",
       "dnsedge0 reports no listener bound for this address", "listener bound on dnsedge0"},
      {R"([["203.0.113.10","2001:db8::11"]])", "listener bound on dnsedge0",
       "dnsedge0 reports no listener bound for this address"},
      {"{}", "dnsedge0 reports no listener bound for this address",
       "dnsedge0 reports no listener bound for this address"},
      {fail("health endpoint returned an error status").context("x"),
       "x: health endpoint "
       "returned an error status",
       "x: health endpoint returned an error status"},
  };
  for (const auto& c : cases) {
    Edge edge;
    edge.health = c.health;
    const auto checks = edge.verify();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[1].detail, c.ns1);
    EXPECT_EQ(checks[2].detail, c.ns2);
  }

  Edge duplicated;
  // Both lists are empty, so neither could win over the other: the repetition by itself makes the
  // document undecodable.
  duplicated.health = R"({"external_bound":[],"external_bound":[]})";
  const auto checks = duplicated.verify();
  EXPECT_TRUE(checks[1].detail->starts_with("decode health document: "));
  EXPECT_NE(checks[1].detail->find("duplicate field `external_bound`"), std::string::npos)
      << *checks[1].detail;
}

TEST(VerifyServing, GivesOneCheckForWhatCannotBeAskedAndJudgesBadAddressesAlone) {
  Edge edge;
  auto genesis = testing::genesis();
  // A nameserver address that can't be parsed spoils only its own check; ns2 is still judged and
  // passes.
  genesis.dns.nameservers[0].address = "203.0.113.x";
  const auto checks = edge.verify(genesis);
  EXPECT_TRUE(checks[1].detail->starts_with("parsing nameserver address: ")) << *checks[1].detail;
  EXPECT_TRUE(checks[2].passed);

  auto misaddressed = testing::genesis();
  // Without a usable admin address there is nobody to ask, so the result is one failed check
  // labelled with the text as given, and the nameservers get none.
  misaddressed.admin_address = "dnsedge0";
  const auto alone = edge.verify(misaddressed);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].server, "dnsedge0");
  EXPECT_TRUE(alone[0].detail->starts_with("parsing dnsedge0 admin address: "));

  auto misnamed = testing::genesis();
  // The two dots enclose an empty label, which no DNS name may have. As the SOA question can't be
  // formed, this too ends in a single check.
  misnamed.dns.domain = "dc..example.com";
  const auto unnamed = edge.verify(misnamed);
  ASSERT_EQ(unnamed.size(), 1u);
  EXPECT_EQ(unnamed[0].server, "dc..example.com");
  EXPECT_TRUE(unnamed[0].detail->starts_with(R"(parsing name "dc..example.com": )"));
}

// `folder` comes before `evidence` because members are initialised in order of declaration and the
// evidence path is built from the folder.
struct Qualification {
  TempDir folder = TempDir::create().value();
  EvidenceFile evidence{folder.path() / "evidence.json", false};
  std::ostringstream out, err;
  Edge edge;

  Result<> run(bool force) {
    return qualify_dns_serving(genesis(), force, edge.probes(), evidence, out, err);
  }
};

TEST(QualifyDnsServing, ReplacesOnlyTheServingChecksOfTheEvidence) {
  Qualification q;
  // The delegation part is made to differ from a fresh one by being marked as passed, and the
  // serving part holds an entry that must be gone afterwards.
  DnsQualificationEvidence earlier{.delegation = {.domain = "dc.example.com", .passed = true},
                                   .serving = {{.server = "old", .passed = false}}};
  ASSERT_TRUE(persist_evidence(q.evidence.path, earlier));
  ASSERT_TRUE(q.run(false));
  EXPECT_EQ(q.out.str(),
            "== DNS serving qualification: dc.example.com ==\n"
            "  ok    corvel-dnsedge0 admin-network interface @ 10.0.0.53 — SOA serial 2026010101\n"
            "  ok    ns1.dc.example.com @ 203.0.113.10 — listener bound on dnsedge0\n"
            "  ok    ns2.dc.example.com @ 203.0.113.11 — listener bound on dnsedge0\n");
  const auto written = q.evidence.read().value();
  // The delegation result belongs to another step, so it must survive this rewrite as it was.
  EXPECT_EQ(written.delegation, earlier.delegation);
  ASSERT_EQ(written.serving.size(), 3u);
  EXPECT_EQ(written.serving[0].detail, "SOA serial 2026010101");
}

TEST(QualifyDnsServing, StartsTheEvidenceFromThePlanWhenNoneCanBeRead) {
  Qualification q;
  // Valid JSON, but without the delegation part, so it can't be read as evidence and a fresh start
  // from the plan is expected.
  corvel::write_atomic(q.evidence.path, R"({"serving":[]})").value();
  // The admin interface still answers, so it is the unbound nameservers alone that fail the
  // verdict.
  q.edge.health = "{}";
  const auto verdict = q.run(false);
  ASSERT_FALSE(verdict);
  EXPECT_EQ(verdict.error().message(),
            fmt::format("corvel-dnsedge0 is not serving dc.example.com on its admin-network "
                        "interface, or has not bound every nameserver address (see {}); genesis "
                        "cannot deliver the answers-requested DNS. Inspect the zone (`svcs -xv "
                        "site/corvel-dnsedge` inside it, and its health endpoint on the admin "
                        "address) and re-run, or pass --force-skip-dns-preflight",
                        q.evidence.path.string()));
  // The evidence is written although the verdict is a failure; the error message sends the
  // operator to this very file.
  const auto written = q.evidence.read().value();
  EXPECT_EQ(written.delegation,
            corvel::config::DelegationPreflightEvidence::expected_from_plan(genesis().dns));
  EXPECT_FALSE(written.serving[1].passed);
  // Replacing unreadable evidence gives no warning; only a failure to write does, as the next test
  // shows.
  EXPECT_EQ(q.err.str(), "");
}

TEST(QualifyDnsServing, ForcedPastFailedChecksEvenWithoutEvidence) {
  Qualification q;
  // The parent "file" is created below as a regular file, so no evidence can be read or written
  // beneath it.
  q.evidence.path = q.folder.path() / "file" / "evidence.json";
  corvel::write_atomic(q.folder.path() / "file", "").value();
  q.edge.health = fail("health endpoint returned an error status");
  // Forcing turns both the failed checks and the unwritable evidence into warnings. They go to
  // different streams: the first to `out` after the list of checks, the second to `err`.
  ASSERT_TRUE(q.run(true));
  EXPECT_TRUE(q.out.str().ends_with(
      "  FAIL  ns2.dc.example.com @ 203.0.113.11 — health endpoint returned an error status\n"
      "WARNING: --force-skip-dns-preflight: proceeding although dnsedge0 is not serving the "
      "zone or has not bound every nameserver address\n"));
  EXPECT_TRUE(q.err.str().starts_with("warning: could not persist DNS qualification evidence: "))
      << q.err.str();
}

}  // namespace
}  // namespace corveladm::setup
