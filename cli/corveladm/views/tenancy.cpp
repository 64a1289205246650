#include "corveladm/views/tenancy.hpp"

namespace corveladm::views {

using admin::Silo;

constexpr Column SILO_COLUMNS[] = {
    column<&Silo::id, short_id>("shortid"),
    column<&Silo::id>("id"),
    column<&Silo::name>("name"),
    column<&Silo::description, unless_empty>("description"),
    column<&Silo::default_tenant_id, short_id>("default_tenant"),
    column<&Silo::default_tenant_id>("default_tenant_id"),
    column<&Silo::created_at, age_now>("age"),
    column<&Silo::created_at>("created_at"),
};
constinit const View<Silo> SILO{
    {.default_list = "shortid,name,default_tenant,age",
     .long_list = "id,name,description,default_tenant_id,created_at",
     .default_sort = "name"},
    SILO_COLUMNS,
};

Fields silo_show(const Silo& silo) {
  return {
      {"id", silo.id},
      {"name", silo.name},
      {"description", silo.description},
      {"default_tenant_id", silo.default_tenant_id},
      {"created_at", silo.created_at},
  };
}

}  // namespace corveladm::views
