/*
 * Checks a sandbox's network policy before it is accepted and compares the domain rules a sandbox
 * holds with the wanted ones. `validate` runs the domain rules through the same parse that yields
 * the gateway's policy, then passes the three block lists to one shared check, stopping at the
 * first failure. Nothing here changes a policy or a sandbox.
 */
#include "corveld-store/sandbox/network_policy.hpp"

#include <string_view>

#include "corvel-record/table.hpp"
#include "corveld-store/base/store_error.hpp"
#include "corveld-store/sandbox/sandbox.hpp"

namespace corvel::store {

CORVEL_RECORD(SandboxEgressDomains, doc("The domain rules of one sandbox, as written."),
              FIELD(allow).defaulted(), FIELD(deny).defaulted());

CORVEL_RECORD(
    SandboxNetworkPolicy, doc("What a sandbox may reach, and what may reach it."),
    FIELD(allow_out).defaulted().doc(
        "Blocks this sandbox may open connections to. A block on the public internet, never the "
        "sandbox's own network and never a range reserved for private or special use."),
    FIELD(deny_out).defaulted().doc(
        "Blocks this sandbox may not open connections to. An allow wins where the two overlap, "
        "which is why a deny may name any block."),
    FIELD(allow_in).defaulted().doc(
        "Blocks that may open connections to this sandbox. Empty is the ordinary case: a sandbox "
        "is driven through its own API and nothing on the network needs to reach it."),
    FIELD(domains).defaulted().doc("Names this sandbox may reach over HTTP and TLS."));

// Parses anew on each call and leaves the stored text untouched.
Result<nat::DomainPolicy> SandboxEgressDomains::policy() const {
  return nat::DomainPolicy::parse(allow, deny);
}

// Both literals are valid blocks, so the dereferences cannot fail. Since an allow wins over a
// deny, adding one block to `allow_out` later opens just that block.
SandboxNetworkPolicy SandboxNetworkPolicy::closed() {
  return {.deny_out = {*Cidr::parse("0.0.0.0/0"), *Cidr::parse("::/0")}};
}

namespace {

Result<> check_blocks(std::string_view list, const std::vector<Cidr>& entries, bool allows) {
  if (entries.size() > MAX_SANDBOX_POLICY_BLOCKS)
    return conflict("{} carries {} entries, over the limit of {}.", list, entries.size(),
                    MAX_SANDBOX_POLICY_BLOCKS);
  // A plain scan is enough: with at most 16 entries it makes at most 120 comparisons.
  std::vector<Cidr> seen;
  seen.reserve(entries.size());
  for (const auto& entry : entries) {
    const Cidr block{entry.network(), entry.prefix};
    for (const auto& earlier : seen)
      if (earlier == block) return conflict("{} names {} more than once.", list, entry.to_string());
    seen.push_back(block);
    // A zero prefix covers a whole address family. Deny lists skip this rule, which `closed`
    // depends on.
    if (allows && entry.prefix == 0)
      return conflict("{} may not name {}: an allow must name a specific block, not every address.",
                      list, entry.to_string());
  }
  return {};
}

}  // namespace

// Whether an allowed block lies on the public internet is left to the NAT gateway that enforces
// the policy: it must refuse private and special-use blocks itself.
Result<> SandboxNetworkPolicy::validate() const {
  // Wraps the parser's message so that a bad domain rule is reported as a conflict, like a bad
  // block.
  if (auto parsed = domains.policy(); !parsed) return conflict("{}", parsed.error().message());
  TRY(check_blocks("allow_out", allow_out, true));
  TRY(check_blocks("deny_out", deny_out, false));
  TRY(check_blocks("allow_in", allow_in, true));
  return {};
}

Result<std::pair<SandboxEgressDomains, bool>> domains_held(const Sandbox* sandbox,
                                                           const SandboxEgressDomains& wanted) {
  if (!sandbox) {
    if (!wanted.empty()) return Error::of(StoreError{StoreError::NotFound{}});
    return std::pair{SandboxEgressDomains{}, false};
  }
  // A copy, so the result does not depend on the sandbox row living on.
  auto held = sandbox->egress_domains;
  // Must be computed before `held` is moved from. The comparison follows order, so the same names
  // listed in another order count as different.
  const bool differs = held != wanted;
  return std::pair{std::move(held), differs};
}

}  // namespace corvel::store
