#include "corveladm/views/release.hpp"

namespace corveladm::views {

using release::PlanRow;
using release::VersionRow;

constexpr Column VERSION_COLUMNS[] = {
    column<&VersionRow::component>("component"), column<&VersionRow::location>("where"),
    column<&VersionRow::running>("running"),     column<&VersionRow::target>("target"),
    column<&VersionRow::state>("state"),
};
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
constinit const View<PlanRow> PLAN{
    {.default_list = "component,where,now,target,impact",
     .long_list = "component,where,now,target,impact",
     .default_sort = ""},
    PLAN_COLUMNS,
};

constexpr Column RESULT_COLUMNS[] = {
    column<&fleet_update::ResultRow::node>("node"),
    column<&fleet_update::ResultRow::agent>("agent"),
    column<&fleet_update::ResultRow::online>("online"),
    column<&fleet_update::ResultRow::seen>("seen"),
    column<&fleet_update::ResultRow::result>("result"),
};
constinit const View<fleet_update::ResultRow> RESULTS{
    {.default_list = "node,agent,online,seen,result",
     .long_list = "node,agent,online,seen,result",
     .default_sort = "node"},
    RESULT_COLUMNS,
};

}  // namespace corveladm::views
