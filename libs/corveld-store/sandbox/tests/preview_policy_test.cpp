// Preview changes and the network policy: port grants and tokens, and the checks of a policy's
// blocks, whose arithmetic Python's ipaddress confirms.
#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "corveld-store/sandbox/network_policy.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {
namespace {

using P = SandboxPreviewChange;

// Drives apply_sandbox_preview, SandboxNetworkPolicy::validate and domains_held directly on values
// in memory, with no store behind them. The preview tests build one row up call by call, so each
// expectation rests on the calls before it, and offsets from this time show which call last
// stamped the row. The policy test runs a table of block lists through validate and gathers every
// block on the way. It then hands the gathered blocks to a Python process, which recomputes the
// network each one reduces to.
const Time T0 = *Time::parse("2026-03-01T10:00:00Z");

// Keeps the order of the stored grants and does not sort, so comparing the result also checks the
// order in the row.
std::vector<uint16_t> ports_of(const Sandbox& row) {
  std::vector<uint16_t> ports;
  for (const auto& grant : row.preview.ports) ports.push_back(grant.port);
  return ports;
}

TEST(SandboxPreview, PortsStaySortedAndBounded) {
  Sandbox row{.generation = 4};
  // The ports go in as 8080, 22, 443 and must be held as 22, 443, 8080. The flag is true for 22
  // alone, which is what the is_public checks below rely on.
  for (uint16_t port : {8080, 22, 443})
    ASSERT_TRUE(apply_sandbox_preview(row, {P::SetPort{port, port == 22}}, T0));
  EXPECT_EQ(ports_of(row), (std::vector<uint16_t>{22, 443, 8080}));
  EXPECT_TRUE(row.preview.is_public(22));
  EXPECT_FALSE(row.preview.is_public(443));
  EXPECT_FALSE(row.preview.is_public(9));
  EXPECT_EQ(row.preview.port(9), nullptr);
  // Preview changes stamp updated_at but leave the generation alone.
  EXPECT_EQ(row.generation, 4u);

  // Setting a port that already has a grant replaces its flag and its time instead of adding a
  // second grant.
  ASSERT_TRUE(apply_sandbox_preview(row, {P::SetPort{443, true}}, T0 + 1s));
  EXPECT_TRUE(row.preview.port(443)->public_);
  EXPECT_EQ(row.preview.port(443)->updated_at, T0 + 1s);
  ASSERT_TRUE(apply_sandbox_preview(row, {P::ClearPort{8080}}, T0 + 2s));
  // Clearing port 9, which has no grant, succeeds and still moves updated_at to T0 + 3s.
  ASSERT_TRUE(apply_sandbox_preview(row, {P::ClearPort{9}}, T0 + 3s));
  EXPECT_EQ(ports_of(row), (std::vector<uint16_t>{22, 443}));
  EXPECT_EQ(row.updated_at, T0 + 3s);

  // Ports 22 and 443 are left, so with a limit of 16 this adds the fourteen ports 1000 to 1013.
  // The loop ends on the size, so each accepted call has to add a grant.
  for (uint16_t port = 1000; row.preview.ports.size() < MAX_SANDBOX_PORTS; ++port)
    ASSERT_TRUE(apply_sandbox_preview(row, {P::SetPort{port, false}}, T0));
  // At the limit a port that is already held can still be changed; the bound applies to adding a
  // new one.
  ASSERT_TRUE(apply_sandbox_preview(row, {P::SetPort{22, false}}, T0 + 4s));
  // Copied after the last accepted change, so the comparison below shows that a refusal leaves the
  // whole row as it was, updated_at included.
  const auto before = row;
  auto refused = apply_sandbox_preview(row, {P::SetPort{1, true}}, T0 + 5s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "already holds settings for 16 ports, the most one sandbox may");
  EXPECT_EQ(row, before);
}

TEST(SandboxPreview, TokensAreKeptAndNeverShown) {
  Sandbox row;
  ASSERT_TRUE(apply_sandbox_preview(row, {P::EnsureToken{"first-secret"}}, T0));
  // Ensuring a token when one exists keeps the first and drops the offered one, yet the call still
  // counts as an update.
  ASSERT_TRUE(apply_sandbox_preview(row, {P::EnsureToken{"second-secret"}}, T0 + 1s));
  EXPECT_EQ(row.preview.token, "first-secret");
  EXPECT_EQ(row.updated_at, T0 + 1s);
  const P rotate{P::RotateToken{"third-secret"}};
  // Rotation replaces the token whatever is held. The time passed here is earlier than the row's
  // updated_at, and the change is still accepted.
  ASSERT_TRUE(apply_sandbox_preview(row, rotate, T0));
  EXPECT_EQ(row.preview.token, "third-secret");
  EXPECT_EQ(rotate.debug_text(), "RotateToken(<redacted>)");
  EXPECT_EQ(P{P::EnsureToken{"x"}}.debug_text(), "EnsureToken(<redacted>)");
  // The debug form hides the token while the JSON form below carries it, since JSON is how the
  // state is kept and read back.
  EXPECT_EQ(record::to_debug(row.preview).find("secret"), std::string::npos);
  EXPECT_NE(record::to_json(row.preview).find("third-secret"), std::string::npos);
  auto empty = record::from_json<SandboxPreviewState>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(record::to_json(*empty), R"({"token":null,"ports":[]})");
}

std::vector<Cidr> blocks(std::initializer_list<std::string_view> texts) {
  std::vector<Cidr> out;
  for (auto text : texts) out.push_back(*Cidr::parse(text));
  return out;
}

struct PolicyCase {
  std::vector<Cidr> allow_out, deny_out, allow_in;
  std::vector<std::string> domains;
  std::string fault;  // empty: valid
};

TEST(SandboxNetworkPolicy, Validate) {
  std::vector<Cidr> sixteen, seventeen;
  // Addresses .0 to .15 go to the first list and .16 to the second. The first list is then put in
  // front, giving seventeen entries in order.
  for (int i = 0; i < 17; ++i)
    (i < 16 ? sixteen : seventeen).push_back(*Cidr::parse(fmt::format("198.51.100.{}/32", i)));
  seventeen.insert(seventeen.begin(), sixteen.begin(), sixteen.end());
  // Makes the last entry repeat the first, so the list is both too long and duplicated; the
  // expected text shows that the length is checked first.
  seventeen[16] = seventeen[0];
  const std::string every = ": an allow must name a specific block, not every address.";
  const PolicyCase cases[] = {
      {{}, {}, {}, {}, ""},
      {blocks({"0.0.0.0/0"}), {}, {}, {}, "allow_out may not name 0.0.0.0/0" + every},
      {{}, {}, blocks({"203.0.113.7/0"}), {}, "allow_in may not name 203.0.113.7/0" + every},
      {{}, blocks({"0.0.0.0/0", "::/0"}), {}, {}, ""},
      {sixteen, {}, {}, {}, ""},
      {{}, seventeen, {}, {}, "deny_out carries 17 entries, over the limit of 16."},
      {blocks({"10.0.0.1/8", "10.0.0.0/8"}),
       {},
       {},
       {},
       "allow_out names 10.0.0.0/8 more than once."},
      {blocks({"10.0.0.0/8", "10.0.0.1/8"}),
       {},
       {},
       {},
       "allow_out names 10.0.0.1/8 more than once."},
      {blocks({"10.0.0.0/8", "10.0.0.0/16"}), {}, {}, {}, ""},
      {blocks({"10.0.0.0/8"}), blocks({"10.0.0.0/8"}), {}, {}, ""},
      {blocks({"0.0.0.0/0", "0.0.0.0/0"}), {}, {}, {}, "allow_out may not name 0.0.0.0/0" + every},
      {blocks({"192.0.2.1/32", "::ffff:192.0.2.1/128"}), {}, {}, {}, ""},
      {blocks({"2001:db8::1/32", "2001:db8::/32"}),
       {},
       {},
       {},
       "allow_out names 2001:db8::/32 more than once."},
      {blocks({"0.0.0.0/0"}),
       {},
       {},
       {"com"},
       "`allow_out_domains` entry \"com\" covers a whole top-level domain"},
  };
  std::string python_input;
  for (const auto& c : cases) {
    SandboxNetworkPolicy policy{c.allow_out, c.deny_out, c.allow_in, {.allow = c.domains}};
    auto checked = policy.validate();
    const auto got = checked ? "" : checked.error().message();
    // The expected text has to open the message; whatever follows it is not compared.
    if (c.fault.empty())
      EXPECT_EQ(got, "");
    else
      EXPECT_EQ(got.rfind("conflict: " + c.fault, 0), 0u) << got;
    for (const auto* list : {&c.allow_out, &c.deny_out, &c.allow_in})
      for (const auto& entry : *list)
        python_input += fmt::format("{} {}\n", entry.to_string(),
                                    Cidr{entry.network(), entry.prefix}.to_string());
  }
  EXPECT_TRUE(SandboxNetworkPolicy::closed().validate());

  // The block each entry reduces to, as Python's ipaddress computes it.
  auto run = run_process({.argv = {"/usr/bin/python3", "-c",
                                   "import ipaddress, sys\n"
                                   "for line in sys.stdin:\n"
                                   "    entry, block = line.split()\n"
                                   "    want = ipaddress.ip_network(entry, strict=False)\n"
                                   "    if ipaddress.ip_network(block) != want:\n"
                                   "        print(entry, block, want)\n"},
                          .input = python_input,
                          .timeout = 60s});
  // The script prints mismatches alone, so empty output means agreement. Success is checked first
  // because a script that failed early could also print nothing. It passes strict=False since
  // ip_network otherwise raises an error on entries with host bits set.
  ASSERT_TRUE(run && run->status.success()) << (run ? run->err : run.error().message());
  EXPECT_EQ(run->out, "");
}

TEST(SandboxNetworkPolicy, DomainsHeldAsWritten) {
  const SandboxEgressDomains wanted{.allow = {"a.example.com", "b.example.com"}};
  // The second member of the result tells whether the row differs from the wanted domains. Without
  // a row, wanting no domains is fine, while wanting some is a "not found" error.
  auto none = domains_held(nullptr, {});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->second);
  auto missing = domains_held(nullptr, wanted);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "not found");

  Sandbox row;
  // The comparison is literal: the same names in another order, or with one letter in another case
  // as below, count as a difference.
  row.egress_domains.allow = {"b.example.com", "a.example.com"};
  EXPECT_TRUE(domains_held(&row, wanted)->second);
  row.egress_domains.allow = {"a.example.com", "B.example.com"};
  EXPECT_TRUE(domains_held(&row, wanted)->second);
  row.egress_domains = wanted;
  auto same = domains_held(&row, wanted);
  EXPECT_EQ(same->first, wanted);
  EXPECT_FALSE(same->second);
  EXPECT_EQ(record::to_json(SandboxEgressDomains{}), R"({"allow":[],"deny":[]})");
}

}  // namespace
}  // namespace corvel::store
