// The certificates of the served DNS zones: bundle versions by apex, renewal grants, bootstrap
// tokens with their one redemption (also when eight threads race for it), issuance leases and
// statuses, and ACME accounts.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corveld-store/contract/infra_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

using namespace std::chrono_literals;

Uuid id(uint8_t n) {
  return test_id(0xce, n);
}

class Certificates : public StoreTest {
 protected:
  InfraStore& infra() { return store.infra(); }
  // Bundles are accepted only for a served apex, so dc.example is put before each test.
  void SetUp() override { infra().put_dns_zone({.name = "dc.example"}).value(); }
};

TEST_F(Certificates, BundlesRiseByApexAndOnlyServedApexesHoldThem) {
  const NewCertificateBundle bundle{.names = {"*.dc.example"}, .private_key_pem = Secret("key")};
  EXPECT_EQ(infra().get_latest_certificate_bundle("dc.example").value(), std::nullopt);
  // The same bundle put twice gets versions 1 and 2: equal content is not merged into one version.
  EXPECT_EQ(infra().put_certificate_bundle("dc.example", bundle).value().version, 1U);
  const CertificateBundle second = infra().put_certificate_bundle("dc.example", bundle).value();
  EXPECT_EQ(second.version, 2U);
  EXPECT_EQ(second.zone, "dc.example");
  EXPECT_EQ(second.private_key_pem, bundle.private_key_pem);
  EXPECT_EQ(infra().get_latest_certificate_bundle("dc.example").value(), second);
  EXPECT_EQ(infra().get_certificate_bundle("dc.example", 1).value().version, 1U);
  // Version 0 lies below the first, 3 lies above the latest, which is 2, and the upper-case name
  // shows that the apex is matched by exact case.
  for (const auto& [zone, version] :
       {std::pair{"dc.example", 0}, {"dc.example", 3}, {"DC.example", 1}}) {
    EXPECT_EQ(store_text(infra().get_certificate_bundle(zone, version)), "not found") << zone;
  }
  EXPECT_UNCHANGED(
      store,
      EXPECT_EQ(store_text(infra().put_certificate_bundle("other.example", bundle)), "not found"));
  // A served apex without a bundle answers with an empty optional, as at the top of this test,
  // while an apex that is not served is an error.
  EXPECT_EQ(store_text(infra().get_latest_certificate_bundle("other.example")), "not found");

  EXPECT_EQ(infra().create_cert_renewal_grant({.id = id(1)}).value().rest.size(), 0U);
  // This grant reuses id(1) with other content. Creation is idempotent by id: the first grant,
  // with its empty rest, is returned and nothing is written.
  CertRenewalGrant later{.id = id(1), .rest = {{"zone", record::Value("x")}}};
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(infra().create_cert_renewal_grant(later).value().rest.size(), 0U));
  EXPECT_EQ(infra().get_cert_renewal_grant(id(2)).value(), std::nullopt);
}

TEST_F(Certificates, ATokenIsRedeemedOnceBeforeItExpires) {
  const Time expires = clock.now() + 1h;
  const CertBootstrapToken token{.id = id(1),
                                 .zone = "dc.example",
                                 .secret_hash = "aa11",
                                 .created_at = clock.now(),
                                 .expires_at = expires};
  infra().create_cert_bootstrap_token(token).value();
  // The three refusals are a wrong hash, a prefix of the right hash, and the right hash at the
  // very instant of expiry, so the expiry itself is already too late. None of them may spend the
  // token, since the race below still needs it.
  for (const auto& [hash, at] :
       {std::pair{"aa12", clock.now()}, {"aa1", clock.now()}, {"aa11", expires}}) {
    EXPECT_UNCHANGED(
        store,
        EXPECT_EQ(store_text(infra().redeem_cert_bootstrap_token(id(1), hash, at)), "not found"));
  }
  EXPECT_EQ(store_text(infra().redeem_cert_bootstrap_token(id(2), "aa11", clock.now())),
            "not found");

  std::atomic<int> redeemed = 0;
  std::vector<std::thread> threads;
  // Eight threads offer the right secret one second before expiry. A result that holds a value
  // counts as a redemption, and exactly one thread may get it.
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([&] {
      if (infra().redeem_cert_bootstrap_token(id(1), "aa11", expires - 1s)) ++redeemed;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(redeemed, 1);
  const auto spent = infra().get_cert_bootstrap_token(id(1)).value().value();
  // The spending is stamped with the time passed to the call, not with the store's clock, which
  // still stands an hour before expiry.
  EXPECT_EQ(spent.consumed_at, expires - 1s);

  // Creating it again replaces it whole, its spending included.
  infra().create_cert_bootstrap_token(token).value();
  // The token built above has no consumed_at, so equality shows that the earlier spending is gone.
  EXPECT_EQ(infra().get_cert_bootstrap_token(id(1)).value(), token);
}

TEST_F(Certificates, ALeaseHasOneHolderUntilItRunsOut) {
  const Time now = clock.now();
  EXPECT_TRUE(infra().acquire_cert_issuance_lease("dc.example", "a", now, 60s).value());
  // Holder names are compared by exact case: "A" is another holder than "a" and is refused one
  // second before the lease ends at now + 60s.
  EXPECT_UNCHANGED(
      store,
      EXPECT_FALSE(infra().acquire_cert_issuance_lease("dc.example", "A", now + 59s, 60s).value()));
  // A renewal counts from the time it is given and may bring the end forward: now + 10s + 5s gives
  // now + 15s instead of now + 60s.
  EXPECT_TRUE(infra()
                  .acquire_cert_issuance_lease("dc.example", "a", now + 10s, 5s)
                  .value());  // renewed shorter
  EXPECT_TRUE(infra()
                  .acquire_cert_issuance_lease("dc.example", "b", now + 15s, 60s)
                  .value());  // at its end
  // Releasing a lease that someone else holds succeeds but leaves the holder in place, so a late
  // release by "a" cannot free the lease of "b".
  EXPECT_UNCHANGED(store, infra().release_cert_issuance_lease("dc.example", "a").value());
  infra().release_cert_issuance_lease("dc.example", "b").value();
  // The lease of "b" would have run to now + 75s, so "a" gets it at now only because "b" released
  // it.
  EXPECT_TRUE(infra().acquire_cert_issuance_lease("dc.example", "a", now, 60s).value());
  infra().release_cert_issuance_lease("none.example", "a").value();

  // A ttl past the last deadline stops there.
  EXPECT_TRUE(infra()
                  .acquire_cert_issuance_lease("far", "a", latest_deadline() - 1s, Duration::max())
                  .value());
  // The first lease ends at latest_deadline() rather than overflowing, so one nanosecond before
  // that instant "a" still holds it.
  EXPECT_FALSE(
      infra().acquire_cert_issuance_lease("far", "b", latest_deadline() - 1ns, 1s).value());

  EXPECT_EQ(infra().get_cert_issuance_status("dc.example").value(), std::nullopt);
  const CertIssuanceStatus status{
      .zone = "dc.example", .last_error = "dns-01", .consecutive_failures = 2};
  infra().put_cert_issuance_status(status).value();
  EXPECT_EQ(infra().get_cert_issuance_status("dc.example").value(), status);

  infra().put_acme_account({.directory_url = "https://acme/dir", .contact = "mailto:a"}).value();
  // Accounts are keyed by directory URL, so the second put replaces the contact of the first.
  infra().put_acme_account({.directory_url = "https://acme/dir", .contact = "mailto:b"}).value();
  EXPECT_EQ(infra().get_acme_account("https://acme/dir").value()->contact, "mailto:b");
  EXPECT_EQ(infra().get_acme_account("https://acme/staging").value(), std::nullopt);
}

}  // namespace
}  // namespace corvel::store::mem
