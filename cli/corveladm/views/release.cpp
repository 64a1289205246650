/*
 * Lays out the release reports as tables: component versions, the steps of a planned update, and
 * the outcome per node. The cells are plain members of row types prepared elsewhere, with no
 * formatting or sort keys added here. Each table has five columns, and its default and long lists
 * are the same.
 */
#include "corveladm/views/release.hpp"

namespace corveladm::views {

using release::PlanRow;
using release::ResultRow;
using release::VersionRow;

constexpr Column VERSION_COLUMNS[] = {
    column<&VersionRow::component>("component"), column<&VersionRow::location>("where"),
    column<&VersionRow::running>("running"),     column<&VersionRow::target>("target"),
    column<&VersionRow::state>("state"),
};
// Sorting by component and then by location keeps all places that run one component next to each
// other.
constinit const View<VersionRow> VERSIONS{
    {.default_list = "component,where,running,target,state",
     .long_list = "component,where,running,target,state",
     .default_sort = "component,where"},
    VERSION_COLUMNS,
};

constexpr Column PLAN_COLUMNS[] = {
    column<&PlanRow::component>("component"),
    column<&PlanRow::location>("where"),
    column<&PlanRow::now>("now"),
    column<&PlanRow::target>("target"),
    column<&PlanRow::impact>("impact"),
};
// The sequence of the rows is itself information here, so a sort key would hide which step comes
// first.
constinit const View<PlanRow> PLAN{
    {.default_list = "component,where,now,target,impact",
     .long_list = "component,where,now,target,impact",
     .default_sort = ""},
    PLAN_COLUMNS,
};

constexpr Column RESULT_COLUMNS[] = {
    column<&ResultRow::node>("node"),     column<&ResultRow::agent>("agent"),
    column<&ResultRow::online>("online"), column<&ResultRow::seen>("seen"),
    column<&ResultRow::result>("result"),
};
constinit const View<ResultRow> RESULTS{
    {.default_list = "node,agent,online,seen,result",
     .long_list = "node,agent,online,seen,result",
     .default_sort = "node"},
    RESULT_COLUMNS,
};

}  // namespace corveladm::views
