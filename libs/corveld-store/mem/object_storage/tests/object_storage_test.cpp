/*
 * Exercises storage clusters, tenant storage bindings and the image object store through the
 * contract interface of the in-memory store. One fixture registers clusters that differ only in
 * name, so each later check turns on the single field a test changes. Results are unwrapped with
 * `take()` when a call has to succeed, and compared as text through `store_text` when it has to be
 * refused. Refused writes are mostly wrapped in `EXPECT_UNCHANGED`, which ties the error text to a
 * state that stayed as it was. Times come from the fixture's `clock`, so stamps can be compared
 * exactly.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "corveld-store/contract/object_storage_store.hpp"
#include "corveld-store/mem/state/tenancy.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

class ObjectStorageTest : public StoreTest {
 protected:
  ObjectStorageStore& objects() { return store.object_storage(); }

  // Everything but the name is fixed, so two clusters made here share endpoint, tokens and
  // fingerprint. A conflict between two calls can therefore come only from the name.
  Result<StorageCluster> create(std::string name) {
    return objects().create_storage_cluster({.name = std::move(name),
                                             .endpoint = "https://10.0.0.5:7400",
                                             .admin_token = Secret("admin-token-8c1e"),
                                             .fingerprint = ClusterFingerprint{"b1", "c0ffee"},
                                             .bootstrap_token = Secret("boot-42")});
  }
};

// Pads `n` to the twelve digits of the last group, so `nth(7)` is
// 00000000-0000-4000-8000-000000000007, the id spelled out in the binding conflicts below. A
// non-negative int has at most ten digits and fits.
Uuid nth(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).take();
}

TEST_F(ObjectStorageTest, AClusterIsRegisteredOnceByNameAndKeepsWhatItReports) {
  const auto alpha = create("alpha").take();
  EXPECT_EQ(alpha.shown.status, StorageClusterStatus::Unknown);
  // Registration counts as the first fingerprint change and takes its time from the store's clock.
  EXPECT_EQ(alpha.shown.fingerprint_changed_at, clock.now());
  // Names are compared by case, so "Alpha" is a second cluster and not a duplicate of "alpha".
  ASSERT_TRUE(create("Alpha"));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(create("alpha")),
                                    "conflict: storage cluster name already in use: alpha"));
  EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(create("alpha/b")),
                                    "conflict: storage_cluster contains '/' which is reserved for "
                                    "key separators"));
  // 64 bytes is the shortest name refused for its length, one past the limit of 63.
  EXPECT_EQ(store_text(create(std::string(64, 'a'))),
            "conflict: storage_cluster exceeds 63 bytes (64 given)");

  std::vector<std::string> names;
  for (const auto& c : objects().list_storage_clusters().take()) names.push_back(c.shown.name);
  // "alpha" was created first but comes last: the listing goes by name in byte order, where 'A'
  // sorts before 'a'.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha"}));
  EXPECT_EQ(objects().get_storage_cluster_by_name("alpha").take().shown.id, alpha.shown.id);
  EXPECT_EQ(store_text(objects().get_storage_cluster_by_name("ALPHA")), "not found");

  const Uuid id = alpha.shown.id;
  // The observation time given here, 5, has to survive the presigner edits that follow; it is
  // checked after them.
  ASSERT_TRUE(objects().update_storage_cluster_status(id, StorageClusterStatus::Healthy,
                                                      Time::from_unix(5)));
  // Sets the endpoint and both credentials, so the next call has something to keep and something
  // to clear.
  ASSERT_TRUE(objects().update_storage_cluster_presigner(id, "https://s3.example", "AKID",
                                                         Secret("presign-9")));
  // No endpoint keeps the stored one; two absent credentials clear the presigner.
  const auto cleared =
      objects()
          .update_storage_cluster_presigner(id, std::nullopt, std::nullopt, std::nullopt)
          .take();
  EXPECT_EQ(cleared.shown.s3_endpoint, "https://s3.example");
  EXPECT_FALSE(cleared.shown.presigner_access_key_id);
  EXPECT_FALSE(cleared.presigner_secret_access_key);
  EXPECT_EQ(cleared.shown.last_observed_at, Time::from_unix(5));
  // Here an absent endpoint clears the stored one, unlike the presigner's endpoint, which an
  // absent value leaves alone.
  ASSERT_TRUE(objects().update_storage_cluster_public_s3_endpoint(id, "https://objects.example"));
  EXPECT_FALSE(objects()
                   .update_storage_cluster_public_s3_endpoint(id, std::nullopt)
                   .take()
                   .shown.public_s3_endpoint);

  ASSERT_TRUE(objects().delete_storage_cluster(id));
  // Deleting a cluster that is already gone succeeds, so a caller may repeat the call.
  ASSERT_TRUE(objects().delete_storage_cluster(id));
  // Deletion frees the name, and the new cluster under it gets an id of its own.
  EXPECT_NE(create("alpha").take().shown.id, id);
}

TEST_F(ObjectStorageTest, AClusterIsReadByIdAndInPagesAndTakesANewFingerprint) {
  std::vector<Uuid> ids;
  for (const char* name : {"a", "b", "c"}) ids.push_back(create(name).take().shown.id);
  // Pages run in id order, which need not be the order of creation, so the ids are sorted before
  // they are compared with page contents.
  std::ranges::sort(ids);
  const StorageCluster first = objects().get_storage_cluster(ids[0]).take();
  EXPECT_EQ(first.shown.id, ids[0]);
  EXPECT_EQ(store_text(objects().get_storage_cluster(nth(99))), "not found");

  const auto page = objects().list_storage_clusters_page(std::nullopt, 2).take();
  ASSERT_EQ(page.items.size(), 2U);
  EXPECT_EQ(page.items[1].shown.id, ids[1]);
  EXPECT_EQ(page.last, ids[1]);
  EXPECT_TRUE(page.has_more);
  // `last` is an exclusive cursor: passing `ids[1]` resumes at `ids[2]`, so three clusters at two
  // a page give pages of two and one.
  const auto rest = objects().list_storage_clusters_page(page.last, 2).take();
  ASSERT_EQ(rest.items.size(), 1U);
  EXPECT_EQ(rest.items[0].shown.id, ids[2]);
  EXPECT_FALSE(rest.has_more);
  // A limit of 0 is raised to 1, so a page can still make progress.
  EXPECT_EQ(objects().list_storage_clusters_page(std::nullopt, 0).take().items.size(), 1U);

  // Without this step `created_at` and `fingerprint_changed_at` would be equal, and the test could
  // not tell which of them the update moved.
  clock.sleep(std::chrono::minutes(5));
  const ClusterFingerprint next{"b2", "decade"};
  const StorageCluster changed = objects().update_storage_cluster_fingerprint(ids[0], next).take();
  EXPECT_EQ(changed.shown.fingerprint, next);
  EXPECT_EQ(changed.shown.fingerprint_changed_at, clock.now());
  EXPECT_EQ(changed.shown.created_at, first.shown.created_at);
  EXPECT_EQ(objects().get_storage_cluster(ids[0]).take(), changed);
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(objects().update_storage_cluster_fingerprint(nth(99), next)),
                       "not found"));
}

TEST_F(ObjectStorageTest, RefusalsChangeNothing) {
  const Uuid id = create("alpha").take().shown.id;
  const Uuid tenant = nth(7);
  // The tenant goes straight into the state, which spares the test the creation of a silo.
  store.seed([&](Inner& inner) {
    ASSERT_TRUE(inner.tenancy->tenants.put(tenant, Tenant{.id = tenant, .name = "acme"}));
  });
  // Each call is held as a function so that it runs inside `EXPECT_UNCHANGED` in the loop, not
  // while the table is being built.
  struct Case {
    std::string_view name;
    std::function<std::string()> call;
    std::string_view text;
  };
  auto text = [](const auto& result) { return store_text(result); };
  const Case cases[] = {
      {"one credential",
       [&] {
         return text(
             objects().update_storage_cluster_presigner(id, std::nullopt, "AKID", std::nullopt));
       },
       "conflict: presigner credentials must be set or cleared together"},
      {"plain HTTP",
       [&] {
         return text(objects().update_storage_cluster_public_s3_endpoint(id, "http://x.example"));
       },
       "conflict: public S3 endpoint must use HTTPS"},
      {"a path",
       [&] {
         return text(
             objects().update_storage_cluster_public_s3_endpoint(id, "https://x.example/b"));
       },
       "conflict: public S3 endpoint must be an HTTPS origin without credentials, path, query, "
       "or fragment"},
      {"unknown cluster",
       [&] { return text(objects().update_storage_cluster_endpoint(nth(99), "https://y")); },
       "not found"},
      {"unknown tenant",
       [&] { return text(objects().set_tenant_storage_binding(nth(98), nth(1), id)); },
       "not found"},
      {"unbound tenant cleared",
       [&] { return text(objects().clear_tenant_storage_binding(tenant)); },
       "conflict: tenant 00000000-0000-4000-8000-000000000007 has no storage binding to clear"},
  };
  for (const auto& c : cases) EXPECT_UNCHANGED(store, EXPECT_EQ(c.call(), c.text) << c.name);

  // Binding has to wait until the loop is done, because its last case needs a tenant without a
  // binding.
  const auto bound = objects().set_tenant_storage_binding(tenant, nth(1), id).take();
  EXPECT_EQ(bound.storage_cluster_id, id);
  // `nth(3)` is no registered cluster, yet the answer is the conflict and not "not found": the
  // existing binding decides first.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(store_text(objects().set_tenant_storage_binding(tenant, nth(2), nth(3))),
                       "conflict: tenant 00000000-0000-4000-8000-000000000007 already "
                       "has a storage binding"));
  EXPECT_FALSE(objects().clear_tenant_storage_binding(tenant).take().storage_workspace_id);
}

TEST_F(ObjectStorageTest, TheImageObjectStoreIsReplacedWhole) {
  // A slot that was never set reads as an empty value, not as an error.
  EXPECT_FALSE(objects().get_image_object_store().take());
  ASSERT_TRUE(objects().set_image_object_store({.bucket = "images", .region = "lab"}));
  // Names no region, so the "lab" of the first write would show up below if the two writes were
  // merged.
  ASSERT_TRUE(objects().set_image_object_store({.bucket = "built"}));
  const auto slot = objects().get_image_object_store().take();
  EXPECT_EQ(slot->bucket, "built");
  EXPECT_EQ(slot->region, "");
}

}  // namespace
}  // namespace corvel::store::mem
