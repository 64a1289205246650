// Whom a managed instance belongs to, stamped into its internal metadata with a tag that only this
// deployment can make. A report whose tag does not match marks a zone whose metadata was changed
// inside it, or copied from elsewhere.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::store {

struct ManagedIdentity {
  Uuid instance_id, tenant_id, project_id;
  std::string identity_hmac;  ///< 64 lowercase hex digits
  bool operator==(const ManagedIdentity&) const = default;
  CORVEL_DESCRIBED;
};

/// The four "corveld:" entries, in the order instance, tenant, project, tag.
std::array<std::pair<std::string, std::string>, 4> as_internal_metadata(
    const ManagedIdentity& identity);

/// The scopes at which guest metadata is stored, from least to most specific.
enum class MetaScope { Silo, Tenant, Project, Instance };
CORVEL_DESCRIBED_ENUM(MetaScope);

}  // namespace corvel::store
