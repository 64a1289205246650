/*
 * Checks storage cluster records and the one-time tokens used to bootstrap a cluster. Stored
 * records keep their secrets when written as JSON, while views and debug forms leave them out. The
 * update functions change a record in place, and their results tell a refusal apart from a call
 * that had nothing to change.
 */
#include "corveld-store/infra/storage_cluster.hpp"

#include <gtest/gtest.h>

#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

const Time T0 = Time::from_unix(1'800'000'000);
const Uuid ID = Uuid::parse("0f7d3e2a-9a43-4b8e-8a55-3b7f0a6c2d19").take();

StorageCluster cluster() {
  return {.shown = {.id = ID,
                    .name = "lab",
                    .endpoint = "https://10.0.0.5:7102",
                    .created_at = T0,
                    .s3_endpoint = "https://s3.lab",
                    .presigner_access_key_id = "AKID",
                    .fingerprint = ClusterFingerprint{"1.2.0", "unknown"}},
          .admin_token = Secret("admin-secret"),
          .presigner_secret_access_key = Secret("presign-secret")};
}

TEST(StorageCluster, ViewsAndDebugFormsCarryNoSecret) {
  auto stored = cluster();
  // The view is made from a temporary copy, so `stored` still has its secrets for the checks that
  // follow.
  auto view = record::to_json(StorageCluster(stored).view());
  EXPECT_NE(view.find(R"("presigner_access_key_id":"AKID")"), std::string::npos);
  auto written = record::to_json(stored);
  // The stored form must contain the secret, or the record could not be read back equal.
  EXPECT_NE(written.find("admin-secret"), std::string::npos);
  EXPECT_EQ(record::from_json<StorageCluster>(written).take(), stored);
  for (const auto& text : {view, record::to_debug(stored)}) {
    EXPECT_EQ(text.find("admin-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("presign-secret"), std::string::npos) << text;
  }

  auto issued = issue_bootstrap_token({.description = "lab-2026q3"}, ID, Secret("tok"), T0).take();
  // What is stored is a hash of the token; the token itself goes out in the reply.
  EXPECT_EQ(issued.stored.secret_hash, bootstrap_token_hash(Secret("tok")));
  EXPECT_EQ(record::to_json(ClusterBootstrapTokenView::from(issued.stored)).find("secret"),
            std::string::npos);
  // The closing quote is part of the search text, so a word such as "token" in the debug form does
  // not match by accident.
  EXPECT_EQ(record::to_debug(issued.reply).find("tok\""), std::string::npos);
}

TEST(StorageCluster, RegistrationDefaultsItsRegion) {
  auto request = record::from_json<NewStorageCluster>(
      R"({"name":"lab","surface":"s3","endpoint":"https://x","admin_token":"t"})");
  ASSERT_TRUE(request) << request.error().message();
  EXPECT_EQ(request->default_region, "us-east-1");
  EXPECT_FALSE(record::from_json<StorageClusterSurface>(R"("nfs")"));
}

TEST(StorageCluster, PresignerIsKeptRotatedOrCleared) {
  auto stored = cluster();
  apply_presigner(stored, {.access_key_id = "AKID2", .secret_access_key = Secret("s2")});
  // An endpoint left out of the request keeps its old value while the key pair is replaced.
  EXPECT_EQ(stored.shown.s3_endpoint, "https://s3.lab");
  EXPECT_EQ(stored.shown.presigner_access_key_id, "AKID2");

  // An empty access key id is the signal to clear: both the id and the secret go, while the
  // endpoint given in the same call is still applied.
  apply_presigner(stored, {.s3_endpoint = "https://s3b", .access_key_id = ""});
  EXPECT_EQ(stored.shown.s3_endpoint, "https://s3b");
  EXPECT_FALSE(stored.shown.presigner_access_key_id || stored.presigner_secret_access_key);
  EXPECT_EQ(record::to_json(StorageCluster(stored).view()).find("\"AKID"), std::string::npos);
}

TEST(StorageCluster, FingerprintChangesOnlyWhenForced) {
  auto stored = cluster();
  NewStorageCluster again{.fingerprint = ClusterFingerprint{"1.3.0", "unknown"}};
  // Without the force flag a different fingerprint is an error, and the stored one stays.
  EXPECT_FALSE(reregister_fingerprint(stored, again, T0));
  EXPECT_EQ(stored.shown.fingerprint->build_id, "1.2.0");

  again.force_fingerprint_update = true;
  EXPECT_TRUE(reregister_fingerprint(stored, again, T0).take());
  EXPECT_EQ(stored.shown.fingerprint->build_id, "1.3.0");
  EXPECT_EQ(stored.shown.fingerprint_changed_at, T0);
  // Here the call succeeds and its value is false, because the fingerprint already matches. This
  // differs from the refusal above, where there is no value to take.
  EXPECT_FALSE(reregister_fingerprint(stored, again, T0).take());
}

TEST(BootstrapToken, LifetimeAndSingleUse) {
  auto lifetime = [](std::optional<uint64_t> seconds) {
    auto issued = issue_bootstrap_token({.expires_in_seconds = seconds}, ID, Secret("s"), T0);
    return issued ? (issued->stored.expires_at - T0) / std::chrono::seconds(1) : -1;
  };
  // The default is one day. The limit is 7 × 86,400 = 604,800 seconds and is inclusive, so one
  // second more is refused, shown as -1.
  EXPECT_EQ(lifetime(std::nullopt), 86'400);
  EXPECT_EQ(lifetime(604'800), 604'800);
  EXPECT_EQ(lifetime(604'801), -1);

  auto token = issue_bootstrap_token({}, ID, Secret("s"), T0).take().stored;
  auto at_expiry = token;
  // A token is already expired at the exact moment of expires_at, and the failed attempt must not
  // mark it as consumed.
  EXPECT_FALSE(consume_bootstrap_token(at_expiry, ID, token.expires_at));
  EXPECT_EQ(at_expiry, token);

  EXPECT_TRUE(consume_bootstrap_token(token, ID, T0));
  EXPECT_EQ(token.consumed_by_cluster_id, ID);
  // A second use is refused even for the same cluster at the same time.
  EXPECT_FALSE(consume_bootstrap_token(token, ID, T0));
}

}  // namespace
}  // namespace corvel::store
