// What a usage query is about: the data center, or one silo, tenant, project or instance. The rows
// of the answer are that scope's children.
#pragma once

#include "corvel-admin-client/billing.hpp"
#include "corveladm/commands/metering/window.hpp"

namespace corveladm::commands::metering {

using Scope = admin::MeteringUsageScope;

inline constexpr std::string_view NO_USAGE = "(no positively observed compute usage)";

/// The positional argument that names the scope, and its place among the identities of a query.
void declare_identity(Args& a, Scope scope, admin::EvidenceScope& identity);

/// The usage query for the scope that `identity` names, if it names one.
admin::ops::MeteringUsageList usage_query(const Client& client, Scope scope,
                                          const admin::EvidenceScope& identity,
                                          const TimeSelection& window);

/// What the rows stand for: "SILO" for the data center.
std::string_view row_heading(Scope scope);
std::optional<Uuid> row_identity(Scope scope, const admin::EvidenceScope& identities);

/// That identity, or "[unknown]".
std::string scope_value(Scope scope, const admin::EvidenceScope& identities);

}  // namespace corveladm::commands::metering
