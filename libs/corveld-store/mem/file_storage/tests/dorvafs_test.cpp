/*
 * Drives the deployment, authority and certificate calls through the public `FileStorageStore`
 * interface on a fresh in-memory store. One test takes two deployments from create through destroy
 * to retirement and watches the keyspace counter; the other fills the authority and two
 * certificate streams. Steps within a test build on each other, so their order matters: the
 * deployments must enter destruction before they can be retired, and the counter is compared after
 * each stage.
 */
#include <gtest/gtest.h>

#include "corveld-store/contract/file_storage_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using State = DorvafsDeploymentState;
using Change = DorvafsDeploymentChange;

// Pads `n` with zeros to the 12 digits of the last group, so `nth(52)` ends in `000000000052` and
// can be recognised in an expected message.
Uuid nth(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}
// Takes the parse result unchecked, so the text must be a valid address.
Ipv4Addr ip(std::string_view text) {
  return Ipv4Addr::parse(text).take();
}

class DorvafsTest : public StoreTest {
 protected:
  // Calls go through the contract type, which keeps the tests to what any caller of the store can
  // do.
  FileStorageStore& files() { return store.file_storage(); }

  /// Three masters and one storage node, in `state`.
  DorvafsDeployment deployment(int n, std::string name, State state = State::Active) {
    NewDorvafsDeployment plan{
        .name = std::move(name),
        .image_uuid = nth(1),
        .control_network = {.nic_tag = "admin", .netmask = ip("255.255.255.0")},
        .storage_network = {.nic_tag = "storage", .netmask = ip("255.255.255.0")}};
    for (int m = 1; m <= 3; ++m) {
      plan.masters.push_back(
          {nth(100 + m), ip(fmt::format("10.1.0.{}", m)), ip(fmt::format("10.2.0.{}", m))});
    }
    plan.storage_nodes.push_back(
        {.cn_uuid = nth(110), .control_ip = ip("10.1.0.10"), .storage_ip = ip("10.2.0.10")});
    auto d = DorvafsDeployment::from_plan(nth(n), std::move(plan), "rev-1",
                                          DorvafsClusterSecrets::generate(), clock.now());
    // Set over whatever `from_plan` chose, so a test can begin with an active deployment without
    // walking it through its earlier states.
    d.state = state;
    return d;
  }
};

// Covers uniqueness, refusal of a plain delete while active, and retirement under the right
// operation, up to the single clear when no deployment remains.
TEST_F(DorvafsTest, TheLastRetirementClearsTheKeyspaceOnce) {
  ASSERT_TRUE(files().create_dorvafs_deployment(deployment(1, "fs-a")));
  ASSERT_TRUE(files().create_dorvafs_deployment(deployment(2, "fs-b")));
  // First a new id with a taken name, then a taken id with a new name. Both conflicts quote the
  // name that was asked for, so the second one says `fs-c` although no such deployment is stored.
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(files().create_dorvafs_deployment(deployment(3, "fs-a"))),
                             "conflict: DorvaFS deployment fs-a already exists"));
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(files().create_dorvafs_deployment(deployment(1, "fs-c"))),
                             "conflict: DorvaFS deployment fs-c already exists"));
  EXPECT_EQ(files().get_dorvafs_deployment_by_name("fs-b").take()->id, nth(2));
  EXPECT_EQ(files().get_dorvafs_deployment(nth(2)).take().name, "fs-b");
  EXPECT_EQ(store_text(files().get_dorvafs_deployment(nth(3))), "not found");
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().delete_dorvafs_deployment(nth(1))),
                                    "conflict: DorvaFS deployment fs-a is active"));

  // Deployment 1 is destroyed by operation `nth(51)` and deployment 2 by `nth(52)`; the
  // retirements below must name the matching one.
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(files().update_dorvafs_deployment(
        nth(n), Change::DestroyBegin{.operation_id = nth(50 + n)}, clock.now()));
  }
  // `nth(52)` is a real operation, but it belongs to the other deployment, so it may not retire
  // this one.
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(files().retire_dorvafs_deployment(nth(1), nth(52))),
                                    "conflict: DorvaFS deployment fs-a is not being destroyed by "
                                    "operation 00000000-0000-4000-8000-000000000052"));
  // False because `fs-b` remains. The repeat must give the same answer and must not count as a
  // second retirement.
  EXPECT_FALSE(files().retire_dorvafs_deployment(nth(1), nth(51)).take());
  EXPECT_FALSE(files().retire_dorvafs_deployment(nth(1), nth(51)).take());
  EXPECT_EQ(store.dorvafs_keyspace_clears(), 0U);
  // With `fs-a` already retired this is the last one, so the result turns true and the counter
  // moves from 0 to 1.
  EXPECT_TRUE(files().retire_dorvafs_deployment(nth(2), nth(52)).take());
  EXPECT_EQ(store.dorvafs_keyspace_clears(), 1U);
  EXPECT_TRUE(files().list_dorvafs_deployments().take().empty());

  // A deployment that never came up goes without a destroy, and clears nothing.
  ASSERT_TRUE(files().create_dorvafs_deployment(deployment(3, "fs-a", State::Planned)));
  // The name `fs-a` could be taken again above because its first holder is gone. This delete
  // empties the store too, yet the counter must stay at 1; the second delete finds nothing and
  // still succeeds.
  ASSERT_TRUE(files().delete_dorvafs_deployment(nth(3)));
  ASSERT_TRUE(files().delete_dorvafs_deployment(nth(3)));
  EXPECT_EQ(store.dorvafs_keyspace_clears(), 1U);
}

// Checks that the first authority wins over later candidates, and that versions and newest keys
// are kept separately for each stream.
TEST_F(DorvafsTest, TheAuthorityIsFilledOnceAndStreamsCountTheirVersions) {
  EXPECT_FALSE(files().get_dorvafs_ca().take());
  const auto first =
      files().get_or_create_dorvafs_ca({.cert_pem = "first", .key_pem = Secret("k1")}).take();
  EXPECT_EQ(first.cert_pem, "first");
  // The second candidate is discarded and the caller is handed the first.
  EXPECT_EQ(files().get_or_create_dorvafs_ca({.cert_pem = "second"}).take().cert_pem, "first");
  EXPECT_EQ(files().get_dorvafs_ca().take()->cert_pem, "first");

  // The two streams share a zone id and differ in role alone, which proves that the role is part
  // of the key.
  const DorvafsCertStream master{.role = DorvafsCertRole::Master, .zone_uuid = nth(7)};
  const DorvafsCertStream chunkd{.role = DorvafsCertRole::Chunkd, .zone_uuid = nth(7)};
  EXPECT_EQ(files().put_dorvafs_cert_bundle(master, {.chain_pem = "m1"}).take().version, 1U);
  const auto second = files().put_dorvafs_cert_bundle(master, {.chain_pem = "m2"}).take();
  EXPECT_EQ(second.version, 2U);
  // The bundle's zone text joins the role and the zone id, so the two streams cannot collide there
  // either.
  EXPECT_EQ(second.zone, "dorvafs-master:00000000-0000-4000-8000-000000000007");
  // Starts at 1 although the master stream is already at 2.
  EXPECT_EQ(files().put_dorvafs_cert_bundle(chunkd, {.chain_pem = "c1"}).take().version, 1U);
  EXPECT_EQ(files().get_latest_dorvafs_cert_bundle(master).take()->chain_pem, "m2");

  // The newest key stands apart from the bundles.
  EXPECT_FALSE(files().get_dorvafs_cert_newest_key(master).take());
  // The second call replaces the first, and the bundle stored after it must leave the key at
  // `nth(61)`.
  ASSERT_TRUE(files().set_dorvafs_cert_newest_key(master, nth(60)));
  ASSERT_TRUE(files().set_dorvafs_cert_newest_key(master, nth(61)));
  ASSERT_TRUE(files().put_dorvafs_cert_bundle(master, {.chain_pem = "m3"}));
  EXPECT_EQ(files().get_dorvafs_cert_newest_key(master).take(), nth(61));
  EXPECT_FALSE(files().get_dorvafs_cert_newest_key(chunkd).take());
}

}  // namespace
}  // namespace corvel::store::mem
