/*
 * Lays out storage clusters as a table and as a list of fields. Both read the same record, but the
 * table also offers a short id and relative ages, while the field list gives full values only.
 */
#include "corveladm/views/storage.hpp"

namespace corveladm::views {

using admin::StorageClusterView;

// Some headings are shorter than their members: region reads default_region, and seen is the age
// of last_observed_at.
constexpr Column STORAGE_CLUSTER_COLUMNS[] = {
    column<&StorageClusterView::id, short_id>("shortid"),
    column<&StorageClusterView::id>("id"),
    column<&StorageClusterView::name>("name"),
    column<&StorageClusterView::display_name>("display_name"),
    column<&StorageClusterView::surface>("surface"),
    column<&StorageClusterView::status>("status"),
    column<&StorageClusterView::default_region>("region"),
    column<&StorageClusterView::endpoint>("endpoint"),
    column<&StorageClusterView::s3_endpoint>("s3_endpoint"),
    column<&StorageClusterView::last_observed_at, age_now>("seen"),
    column<&StorageClusterView::last_observed_at>("last_observed_at"),
    column<&StorageClusterView::created_at, age_now>("age"),
    column<&StorageClusterView::created_at>("created_at"),
};
// The literal is broken inside last_observed_at; the two pieces join into one name, so nothing may
// be added at the break.
constinit const View<StorageClusterView> STORAGE_CLUSTER{
    {.default_list = "shortid,name,surface,status,region,endpoint,seen",
     .long_list = "id,name,display_name,surface,status,region,endpoint,s3_endpoint,last_observed_"
                  "at,created_at",
     .default_sort = "name"},
    STORAGE_CLUSTER_COLUMNS,
};

// public_s3_endpoint is listed only here, as the table has no column for it. The region key
// matches the table's heading.
Fields storage_cluster_show(const StorageClusterView& cluster) {
  return {
      {"id", cluster.id},
      {"name", cluster.name},
      {"display_name", cluster.display_name},
      {"surface", cluster.surface},
      {"status", cluster.status},
      {"region", cluster.default_region},
      {"endpoint", cluster.endpoint},
      {"s3_endpoint", cluster.s3_endpoint},
      {"public_s3_endpoint", cluster.public_s3_endpoint},
      {"last_observed_at", cluster.last_observed_at},
      {"created_at", cluster.created_at},
  };
}

}  // namespace corveladm::views
