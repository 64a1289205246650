// The contract's listing shows the operations of the object-storage and file-storage families
// under their interfaces.
#include <gtest/gtest.h>

#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Compares names only and calls none of the operations. The interface name is the key of each
// lookup, so an operation that moves to another interface fails the test for both the old and the
// new one when both are checked here.
TEST(StoreOps, TheStorageOperationsAreListedUnderTheirInterfaces) {
  // The names run alphabetically, which makes the place for a new one easy to find. They cover the
  // plain deployment calls as well as the steps of the longer workflows: update, reconfiguration
  // and replacement. Each step is an operation of its own, so a workflow that gains a step needs a
  // new entry here.
  const OperationNames dorvad{"abort_dorvad_replacement",
                              "advance_dorvad_scale_down",
                              "append_dorvad_deployment_node",
                              "begin_dorvad_reconfiguration",
                              "begin_dorvad_reconfiguration_node",
                              "begin_dorvad_replacement",
                              "begin_dorvad_update",
                              "begin_dorvad_update_node",
                              "commit_dorvad_reconfiguration",
                              "complete_dorvad_reconfiguration_node",
                              "complete_dorvad_reconfiguration_replication",
                              "complete_dorvad_replacement",
                              "complete_dorvad_update",
                              "complete_dorvad_update_node",
                              "create_dorvad_deployment",
                              "delete_dorvad_deployment",
                              "fail_dorvad_reconfiguration",
                              "fail_dorvad_update",
                              "get_dorvad_deployment",
                              "get_dorvad_deployment_by_name",
                              "list_dorvad_deployments",
                              "list_dorvad_deployments_page",
                              "mark_dorvad_reconfiguration_node_admitting",
                              "prepare_dorvad_deployment_retry",
                              "record_dorvad_update_preflight",
                              "remove_dorvad_deployment_node",
                              "resume_dorvad_reconfiguration",
                              "retarget_failed_dorvad_reconfiguration_replication",
                              "set_dorvad_deployment_cluster",
                              "unwind_dorvad_growth",
                              "update_dorvad_deployment_node",
                              "update_dorvad_deployment_replication",
                              "update_dorvad_deployment_s3_endpoint",
                              "update_dorvad_deployment_state",
                              "update_dorvad_replacement_progress",
                              "upgrade_dorvad_deployment_fdb_ha_policy"};
  // Equality works in both directions: a name listed by the contract but absent here fails, and so
  // does a name here that the contract no longer lists. Adding, renaming or removing an operation
  // therefore means changing this list in the same step.
  EXPECT_EQ(listed_under("DorvadStore"), dorvad);

  // Besides the storage clusters themselves, this interface holds the tenant storage binding and
  // the image object store, so their set, get and clear calls belong here and not with the
  // deployments above. The cluster has a separate update operation for each thing that changes,
  // such as endpoint, fingerprint or status, and each has to be named.
  const OperationNames objects{"clear_tenant_storage_binding",
                               "create_storage_cluster",
                               "delete_storage_cluster",
                               "get_image_object_store",
                               "get_storage_cluster",
                               "get_storage_cluster_by_name",
                               "list_storage_clusters",
                               "list_storage_clusters_page",
                               "set_image_object_store",
                               "set_tenant_storage_binding",
                               "update_storage_cluster_endpoint",
                               "update_storage_cluster_fingerprint",
                               "update_storage_cluster_presigner",
                               "update_storage_cluster_public_s3_endpoint",
                               "update_storage_cluster_status"};
  // EXPECT lets the test go on after a mismatch, so a single run reports the state of all three
  // interfaces.
  EXPECT_EQ(listed_under("ObjectStorageStore"), objects);

  // File systems, their attachments and the deployments, CA and certificate bundles of dorvafs
  // share one interface, so a new operation for any of them is added to this one list. Unlike the
  // two lists above, this one is not alphabetical: search it for a name before adding one.
  const OperationNames files{"create_dorvafs_deployment",
                             "create_filesystem",
                             "delete_filesystem",
                             "get_filesystem",
                             "list_filesystems",
                             "list_filesystems_page",
                             "list_project_filesystems",
                             "update_filesystem",
                             "create_filesystem_attachment",
                             "get_filesystem_attachment",
                             "list_filesystem_attachments",
                             "list_instance_filesystem_attachments",
                             "update_filesystem_attachment",
                             "delete_filesystem_attachment",
                             "grant_filesystem_attachment",
                             "delete_dorvafs_deployment",
                             "get_dorvafs_ca",
                             "get_dorvafs_cert_newest_key",
                             "get_dorvafs_deployment",
                             "get_dorvafs_deployment_by_name",
                             "get_latest_dorvafs_cert_bundle",
                             "get_or_create_dorvafs_ca",
                             "list_dorvafs_deployments",
                             "put_dorvafs_cert_bundle",
                             "retire_dorvafs_deployment",
                             "set_dorvafs_cert_newest_key",
                             "update_dorvafs_deployment"};
  // The string has to match the interface name under which the contract lists the operations;
  // renaming the interface means changing it here too, as with the two lookups above.
  EXPECT_EQ(listed_under("FileStorageStore"), files);
}

}  // namespace
}  // namespace corvel::store::mem
