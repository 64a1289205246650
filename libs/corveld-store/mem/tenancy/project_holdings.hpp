// What still holds a project: the records that refuse its delete, and the count of what it holds
// that a reconciler compares with its usage row. Both read every kind of record a project owns; a
// kind of record enters both lists when its table does.
#pragma once

#include <optional>
#include <string_view>

#include "corvel-base/uuid.hpp"
#include "corveld-store/ledger/usage.hpp"

namespace corvel::store::mem {

struct Inner;

/// The label of the first kind that has a record of the project, in this order: "instances" (of
/// a tenant's own provenance), "VPCs", "floating IPs", "external IPs", "filesystems",
/// "sandboxes", "platform resources" (SSH relays that are not absent), "images" (of project
/// scope); none when nothing holds it.
std::optional<std::string_view> project_dependency(const Inner& inner, const Uuid& project_id);

/// What the project holds now, by its records' own `project_id`, whatever their state; `projects`
/// and `ssh_relays` are always 0.
UsageTotals project_holdings(const Inner& inner, const Uuid& project_id);

}  // namespace corvel::store::mem
