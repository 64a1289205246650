// The DNS qualification evidence of a headnode: what the parent zone's servers said about the
// delegation, and whether corvel-dnsedge0 serves the zone. Two steps share the file: the
// delegation gate writes it afresh, and each serving qualification replaces only its checks.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-config-core/preflight.hpp"
#include "corvel-record/described.hpp"
#include "corveladm/names.hpp"

namespace corveladm::setup {

inline constexpr std::string_view DNS_EVIDENCE_PATH = "/var/log/corveladm-dns-qualification.json";

/// One thing that was checked of corvel-dnsedge0: its admin-network interface, or one
/// nameserver address.
struct ServingCheck {
  std::string server;
  bool passed = false;
  std::optional<std::string> detail;
  CORVEL_DESCRIBED;
};

struct DnsQualificationEvidence {
  corvel::config::DelegationPreflightEvidence delegation;
  std::vector<ServingCheck> serving;
  CORVEL_DESCRIBED;
};

/// Pretty JSON, written in place; missing parent folders are made first.
Result<> persist_evidence(const Path& path, const DnsQualificationEvidence& evidence);

/// The file a DNS step keeps its evidence in. This host's own file is written only through the
/// host gate; a test names a file of its own.
struct EvidenceFile {
  Path path{DNS_EVIDENCE_PATH};
  bool on_host = true;

  /// Nothing when the file is missing, unreadable or not such a record.
  std::optional<DnsQualificationEvidence> read() const;
  Result<> write(const DnsQualificationEvidence& evidence) const;
};

/// "  {}  {}{}": the mark, what was checked, and " — " with the detail when there is one; what a
/// server said is scrubbed.
std::string check_line(bool passed, std::string_view subject,
                       const std::optional<std::string>& detail);

/// The text, at once: a step's lines keep their place among what the rest of setup prints.
void write_now(std::ostream& out, std::string_view text);

}  // namespace corveladm::setup
