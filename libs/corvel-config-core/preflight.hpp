// The evidence of the DNS delegation preflight: what the plan requires of the parent zone, and
// what each of that zone's servers answered. Whoever asks the servers fills it in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-config-core/plan/dns.hpp"
#include "corvel-record/described.hpp"

namespace corvel::config {

struct ExpectedDelegation {
  std::string label;
  std::string fqdn;
  std::string address;
  CORVEL_DESCRIBED;
};

struct GlueRecord {
  std::string fqdn;
  std::string address;
  CORVEL_DESCRIBED;
};

struct ParentServerCheck {
  std::string server;
  std::optional<std::string> queried_address;
  std::vector<std::string> observed_ns;
  std::vector<GlueRecord> observed_glue;
  bool passed = false;
  std::optional<std::string> detail;
  CORVEL_DESCRIBED;
};

struct DelegationPreflightEvidence {
  std::string domain;
  std::optional<std::string> parent_zone;
  std::vector<ExpectedDelegation> expected;
  std::vector<ParentServerCheck> servers;
  std::optional<std::string> checked_at;
  bool passed = false;  ///< Only when there are servers and every one of them passed.

  /// A record that claims nothing yet.
  static DelegationPreflightEvidence expected_from_plan(const DnsPlan& dns);

  CORVEL_DESCRIBED;
};

}  // namespace corvel::config
