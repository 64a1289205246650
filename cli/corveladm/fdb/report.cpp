/*
 * Turns status records into lines of plain text, with the building kept apart from the printing.
 * The functions that return lines or a string touch no stream and keep no state, so their order
 * does not matter; print_fdb_status alone writes, one line for each element that fdb_status_lines
 * returns. Optional fields decide the shape: in the health summary an absent value either drops
 * its line or, for coordinator placement, is spelled out as missing.
 */
#include "corveladm/fdb/report.hpp"

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corvel-cli-core/print.hpp"
#include "corvel-record/any_ref.hpp"

namespace corveladm::commands {
namespace {

using Evidence = corvel::store::FdbFaultDomainHaEvidence;

}  // namespace

std::string format_fdb_fault_domain_ha_evidence(const std::optional<Evidence>& evidence) {
  // fdb_status_lines tests for missing evidence itself and words it "evidence unavailable", so
  // this text shows only for other callers.
  if (!evidence) return "unavailable";
  return evidence->match(
      [](const Evidence::Certified& certified) {
        return fmt::format("certified ({} coordinators, {} domains)", certified.coordinators.size(),
                           certified.distinct_domains);
      },
      [](const Evidence::Unverified& unverified) {
        // Counts stand beside the reason so that a gap can be seen: observed=3, mapped=2 means one
        // coordinator had no mapping. The Unknown case below also reads as unverified, never as
        // certified.
        return fmt::format("unverified (reason={}, observed={}, mapped={}, domains={})",
                           record::tag_of(unverified.reason), unverified.coordinators_observed,
                           unverified.coordinators_mapped, unverified.distinct_domains);
      },
      [](const Evidence::Unknown&) { return std::string("unverified (reason=unknown)"); });
}

std::vector<std::string> fdb_status_lines(const admin::FdbClusterStatus& status) {
  std::vector<std::string> lines;
  lines.push_back(
      fmt::format("FoundationDB cluster: {}", status.available ? "available" : "UNAVAILABLE"));
  if (status.redundancy_mode)
    lines.push_back(fmt::format("  redundancy    {}", *status.redundancy_mode));
  lines.push_back(fmt::format("  coordinators  {}/{} reachable ({})", status.coordinators_reachable,
                              status.coordinators_total,
                              status.quorum_reachable ? "quorum ok" : "NO QUORUM"));
  lines.push_back(fmt::format("  coordinator placement: {}",
                              status.fault_domain_ha
                                  ? format_fdb_fault_domain_ha_evidence(status.fault_domain_ha)
                                  : "evidence unavailable"));
  // Tests whether a value is present, not whether it is non-zero: a tolerance of 0 still prints
  // its line, and an absent one prints none.
  if (const auto& tolerance = status.max_zone_failures_without_losing_availability)
    lines.push_back(fmt::format(
        "  fault tol.    tolerates {} node failure(s) without losing availability", *tolerance));
  if (status.data_state)
    lines.push_back(fmt::format("  data          {}{}", *status.data_state,
                                status.data_moving ? "  (data moving)" : ""));
  lines.push_back(fmt::format("  topology      {} machine(s), {} process(es)", status.machines,
                              status.processes));
  if (status.recovery_state)
    lines.push_back(fmt::format("  recovery      {}", *status.recovery_state));
  return lines;
}

void print_fdb_status(const admin::FdbClusterStatus& status) {
  for (const auto& line : fdb_status_lines(status)) println("{}", line);
}

std::vector<std::string> format_fdb_tls_status(const admin::FdbTlsStatus& status) {
  const auto tls = status.coordinators_tls, plain = status.coordinators_plain;
  // The mixed case must be tested first, since either count alone would also match a later branch.
  // With 2 TLS and 1 plaintext this gives "MIXED (2 TLS, 1 plaintext)"; with 0 and 0 it says
  // unknown.
  const std::string verdict = tls > 0 && plain > 0
                                  ? fmt::format("MIXED ({} TLS, {} plaintext)", tls, plain)
                              : tls > 0   ? "TLS"
                              : plain > 0 ? "plaintext"
                                          : "unknown (no coordinators reported)";
  std::vector<std::string> lines{
      fmt::format("FoundationDB transport: {}", verdict),
      fmt::format("  coordinators  {}", status.coordinator_addresses.empty()
                                            ? "-"
                                            : join(status.coordinator_addresses, ", ")),
      "  members",
  };
  for (const auto& member : status.members) {
    // An optional bool with three outcomes: absent means no process was reported, which must not
    // read as plaintext.
    const char* transport = !member.tls ? "no process reported" : *member.tls ? "tls" : "plaintext";
    lines.push_back(fmt::format("    {:<20} {:<22} {:<20} bundle {}", member.alias,
                                member.address.value_or("-"), transport,
                                member.certs_redeemed ? "redeemed" : "NOT redeemed"));
  }
  lines.push_back(fmt::format("  clients       {} connected", status.client_count));
  for (const auto& issue : status.client_issues)
    lines.push_back(fmt::format("  client issue  {} ({}): {}", issue.name,
                                join(issue.addresses, ", "), issue.description));
  if (status.client_issues.empty()) lines.push_back("  client issues none");
  return lines;
}

// The views point into the aliases of `members`, so that vector must outlive the result and stay
// unchanged while it is used.
std::vector<std::string_view> unredeemed_member_aliases(
    const std::vector<admin::FdbTlsMemberStatus>& members) {
  std::vector<std::string_view> aliases;
  for (const auto& member : members)
    if (!member.certs_redeemed) aliases.push_back(member.alias);
  return aliases;
}

}  // namespace corveladm::commands
