/*
 * Maps a usage scope to the level its rows stand for, and builds the usage query for it.
 * `level_below` holds the whole mapping; the heading, the identity and the printed value of a row
 * are all read through it, so they cannot disagree.
 */
#include "corveladm/commands/metering/scope.hpp"

#include "corvel-args/args.hpp"
#include "corvel-base/text.hpp"

namespace corveladm::commands::metering {
namespace {

using admin::EvidenceScope;

struct Level {
  std::string_view heading;
  std::optional<Uuid> EvidenceScope::* identity;
};

// An instance has nothing below it, so the default case serves both Project and Instance, and an
// instance's rows name the instance itself.
Level level_below(Scope scope) {
  switch (scope) {
    case Scope::Dc:
      return {"SILO", &EvidenceScope::silo_id};
    case Scope::Silo:
      return {"TENANT", &EvidenceScope::tenant_id};
    case Scope::Tenant:
      return {"PROJECT", &EvidenceScope::project_id};
    default:
      return {"INSTANCE", &EvidenceScope::instance_id};
  }
}

}  // namespace

// The data center needs no identity, so Scope::Dc declares no argument.
void declare_identity(Args& a, Scope scope, EvidenceScope& identity) {
  if (scope == Scope::Silo) a.add(identity.silo_id, "<SILO>").required();
  if (scope == Scope::Tenant) a.add(identity.tenant_id, "<TENANT>").required();
  if (scope == Scope::Project) a.add(identity.project_id, "<PROJECT>").required();
  if (scope == Scope::Instance) a.add(identity.instance_id, "<INSTANCE>").required();
}

// Identities that are not set are passed on as empty optionals. Grouping is left to the caller.
admin::ops::MeteringUsageList usage_query(const Client& client, Scope scope,
                                          const EvidenceScope& identity,
                                          const TimeSelection& window) {
  return client.metering_usage_list()
      .scope(scope)
      .silo_id(identity.silo_id)
      .tenant_id(identity.tenant_id)
      .project_id(identity.project_id)
      .instance_id(identity.instance_id)
      .from(window.start)
      .to(window.end);
}

std::string_view row_heading(Scope scope) {
  return level_below(scope).heading;
}

std::optional<Uuid> row_identity(Scope scope, const EvidenceScope& identities) {
  return identities.*level_below(scope).identity;
}

std::string scope_value(Scope scope, const EvidenceScope& identities) {
  return text_or(row_identity(scope, identities), "[unknown]");
}

}  // namespace corveladm::commands::metering
