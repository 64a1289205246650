// The contract's listing shows every operation of the cluster family and of the infra family's
// zones, endpoint pushes and certificates under their interface.
#include <gtest/gtest.h>

#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Compares the operation names that the store's listing gives for two interfaces with names
// written out by hand, so that an operation cannot drop out of the listing unnoticed. The two
// halves differ in strictness: the cluster names must match exactly, while the infra names must
// merely be present. No store is built and no operation is called, which is why this is a plain
// TEST without the fixture; what the operations do is left to the tests that call them.
TEST(StoreOps, TheClusterAndInfraOperationsAreListedUnderTheirInterfaces) {
  // The names are written in alphabetical order, which makes a missing one easy to spot. They are
  // plain strings, so the compiler does not tie them to the methods: renaming an operation means
  // changing its entry here by hand.
  const OperationNames cluster{"append_peer_moves",
                               "approve_cluster_intent_proposal",
                               "bootstrap_cluster_intent",
                               "close_fdb_standing_approval",
                               "consume_fdb_topology_approval",
                               "create_cluster_intent_proposal",
                               "create_console_secret_rollout",
                               "create_fdb_topology_approval",
                               "delete_console_secret_rollout",
                               "fdb_cluster_status",
                               "get_channel_signing_key",
                               "get_cluster_intent",
                               "get_cluster_intent_proposal",
                               "get_cluster_intent_revision",
                               "get_console_secret_rollout",
                               "get_control_plane_policy",
                               "get_fdb_ca",
                               "get_fdb_standing_approval",
                               "get_latest_fdb_member_bundle",
                               "get_or_create_fdb_ca",
                               "get_system_key",
                               "init_channel_signing_key",
                               "list_cluster_intent_proposals",
                               "list_cluster_intent_revisions",
                               "list_dns_provider_credentials",
                               "list_fdb_topology_approvals",
                               "open_fdb_standing_approval",
                               "peer_moves_since",
                               "put_dns_provider_credential",
                               "put_fdb_member_bundle",
                               "put_system_key",
                               "resolve_dns_provider_credential",
                               "set_control_plane_policy",
                               "trim_peer_moves",
                               "try_consume_fdb_standing_slot",
                               "wait_peer_move"};
  // Equality works both ways: an operation listed but absent above fails the test just as one
  // named above but not listed does. Adding an operation to the ClusterStore listing therefore
  // needs a new entry here.
  EXPECT_EQ(listed_under("ClusterStore"), cluster);

  // Here the answer is the names from this list that the listing lacks, and it must be empty.
  // Other InfraStore operations may be listed without failing the test, so a new one goes
  // unchecked until its name is added. The empty vector on the right also makes a failure print
  // the missing names.
  EXPECT_EQ(unlisted("InfraStore", {"register_infra_zone",
                                    "update_infra_zone_state",
                                    "set_infra_zone_image",
                                    "set_infra_zone_teardown_job",
                                    "get_infra_zone",
                                    "get_infra_zone_by_alias",
                                    "list_infra_zones",
                                    "list_infra_zones_page",
                                    "put_infra_zone_certs_seed",
                                    "get_infra_zone_certs_seed",
                                    "push_infra_zone_endpoint_job",
                                    "get_infra_zone_endpoint_convergence",
                                    "put_infra_zone_endpoint_convergence_if",
                                    "put_certificate_bundle",
                                    "get_certificate_bundle",
                                    "get_latest_certificate_bundle",
                                    "create_cert_renewal_grant",
                                    "get_cert_renewal_grant",
                                    "create_cert_bootstrap_token",
                                    "get_cert_bootstrap_token",
                                    "redeem_cert_bootstrap_token",
                                    "acquire_cert_issuance_lease",
                                    "release_cert_issuance_lease",
                                    "get_cert_issuance_status",
                                    "put_cert_issuance_status",
                                    "get_acme_account",
                                    "put_acme_account"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace corvel::store::mem
