// What a sandbox may reach and what may reach it: three lists of IP blocks and the domain rules
// that its network's gateway enforces.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/result.hpp"
#include "corvel-nat-config/egress.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct Sandbox;

inline constexpr size_t MAX_SANDBOX_POLICY_BLOCKS = 16;

/// The domain rules of one sandbox, stored exactly as the tenant wrote them.
struct SandboxEgressDomains {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool operator==(const SandboxEgressDomains&) const = default;
  CORVEL_DESCRIBED;

  bool empty() const { return allow.empty() && deny.empty(); }

  /// The gateway's policy of these rules, or the message of the first entry or list that fails.
  Result<nat::DomainPolicy> policy() const;
};

struct SandboxNetworkPolicy {
  std::vector<Cidr> allow_out;
  std::vector<Cidr> deny_out;
  std::vector<Cidr> allow_in;
  SandboxEgressDomains domains;
  bool operator==(const SandboxNetworkPolicy&) const = default;
  CORVEL_DESCRIBED;

  /// Nothing allowed; every address of both families denied.
  static SandboxNetworkPolicy closed();

  /// The domain rules first, then each list's size, repeats and catch-all allows, as a conflict.
  /// Whether an allowed block is public is not judged here: the gateway that enforces the policy
  /// refuses private and special-use blocks.
  Result<> validate() const;
};

/// The domain rules a sandbox holds, and whether they differ from `wanted` entry by entry, as
/// written. Without a sandbox only empty rules are held; wanting any is "not found".
Result<std::pair<SandboxEgressDomains, bool>> domains_held(const Sandbox* sandbox,
                                                           const SandboxEgressDomains& wanted);

}  // namespace corvel::store
