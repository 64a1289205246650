// The table layouts of the release channel's reports.
#pragma once

#include "corvel-cli-core/view.hpp"
#include "corveladm/release/fleet_rows.hpp"
#include "corveladm/release/versions.hpp"

namespace corveladm::views {

extern const View<release::VersionRow> VERSIONS;
/// Rows in the order the update plans them.
extern const View<release::PlanRow> PLAN;
/// One row per node after a whole-fleet update.
extern const View<release::ResultRow> RESULTS;

}  // namespace corveladm::views
