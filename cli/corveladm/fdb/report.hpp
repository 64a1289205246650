// The text forms of the database's health and of its transport: what `fdb status` and
// `fdb tls status` print when no JSON or YAML is asked for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "corvel-admin-client/types/control.hpp"
#include "corveladm/names.hpp"

namespace corveladm::commands {

/// One line on whether the coordinators sit in enough trusted fault domains.
std::string format_fdb_fault_domain_ha_evidence(
    const std::optional<corvel::store::FdbFaultDomainHaEvidence>& evidence);

/// The summary of the cluster's health, four to eight lines.
std::vector<std::string> fdb_status_lines(const admin::FdbClusterStatus& status);
void print_fdb_status(const admin::FdbClusterStatus& status);

/// The coordinators' transport, each member's, and the clients.
std::vector<std::string> format_fdb_tls_status(const admin::FdbTlsStatus& status);

/// The members that hold no redeemed certificate bundle, which TLS needs.
std::vector<std::string_view> unredeemed_member_aliases(
    const std::vector<admin::FdbTlsMemberStatus>& members);

}  // namespace corveladm::commands
