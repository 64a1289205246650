#include "corveladm/views/network.hpp"

namespace corveladm::views {

using admin::Vpc;

constexpr Column VPC_COLUMNS[] = {
    column<&Vpc::id, short_id>("shortid"),
    column<&Vpc::id>("id"),
    column<&Vpc::name>("name"),
    column<&Vpc::description>("description"),
    column<&Vpc::vni>("vni").right(),
    column<&Vpc::main_route_table_id, short_id>("main_route_table"),
    column<&Vpc::created_at, age_now>("age"),
    column<&Vpc::created_at>("created_at"),
};
constinit const View<Vpc> VPC{
    {.default_list = "shortid,name,vni,age",
     .long_list = "id,name,description,vni,main_route_table,created_at",
     .default_sort = "name"},
    VPC_COLUMNS,
};

}  // namespace corveladm::views
