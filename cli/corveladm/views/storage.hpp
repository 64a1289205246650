// The table and show layouts of storage clusters.
#pragma once

#include "corvel-admin-client/types/storage-clusters.hpp"
#include "corvel-cli-core/show.hpp"
#include "corvel-cli-core/view.hpp"
#include "corveladm/names.hpp"

namespace corveladm::views {

extern const View<admin::StorageClusterView> STORAGE_CLUSTER;

Fields storage_cluster_show(const admin::StorageClusterView& cluster);

}  // namespace corveladm::views
