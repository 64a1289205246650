// The keys and policy, the DNS provider credentials and the console secret rollout.
#include <string>

#include <gtest/gtest.h>

#include "corveld-store/contract/cluster_store.hpp"
#include "corveld-store/mem/tests/store_test.hpp"

namespace corvel::store::mem {
namespace {

// Checks the single-slot records of the cluster store (system keys, signing key, policy and
// rollout) and the DNS credentials that are kept by reference. The tests contrast puts that
// overwrite with creations that keep the first value, and they read back after each step to show
// which rule applies. Refusals are compared by their full text through store_text, so a change of
// wording in the store breaks them.
Uuid id(uint8_t n) {
  return test_id(0x6b, n);
}

class Keys : public StoreTest {
 protected:
  ClusterStore& cluster() { return store.cluster(); }
  DnsProviderSecret key(std::string text) {
    return DnsProviderSecret::create(std::move(text)).value();
  }
};

TEST_F(Keys, SlotsAndNamesHoldWhatWasGivenAndTheSigningKeyIsMadeOnce) {
  EXPECT_EQ(cluster().get_system_key(SystemKey::IdentityHmac).value(), std::nullopt);
  cluster().put_system_key(SystemKey::IdentityHmac, "").value();
  EXPECT_EQ(cluster().get_system_key(SystemKey::IdentityHmac).value(), "");
  // The length is given because the text starts with a zero byte; built from the bare literal, the
  // string would stop there and lose the k.
  cluster().put_system_key(SystemKey::IdentityHmac, std::string("\0k", 2)).value();
  EXPECT_EQ(cluster().get_system_key(SystemKey::IdentityHmac).value(), std::string("\0k", 2));

  const ChannelSigningKeyRecord first{
      .public_key = "pub-1", .secret_key = "sec-1", .created_at = clock.now()};
  EXPECT_EQ(cluster().init_channel_signing_key(first).value(), first);
  // A second init succeeds but answers with the key already stored, so a caller must use the
  // returned record and not its own candidate.
  EXPECT_UNCHANGED(
      store, EXPECT_EQ(cluster().init_channel_signing_key({.public_key = "pub-2"}).value(), first));
  EXPECT_EQ(cluster().get_channel_signing_key().value(), first);

  EXPECT_EQ(cluster().get_control_plane_policy().value(), std::nullopt);
  const ControlPlanePolicy policy{.fault_tolerance = FaultTolerance::Unknown,
                                  .updated_at = clock.now()};
  cluster().set_control_plane_policy(policy).value();
  EXPECT_EQ(cluster().get_control_plane_policy().value(), policy);
}

TEST_F(Keys, ACredentialKeepsItsCreationAndOnlyTheResolveShowsItsKey) {
  const Time first_put = clock.now();
  const auto made =
      cluster()
          .put_dns_provider_credential("dns/prod", DnsProviderKind::Cloudflare, key("k1"))
          .value();
  EXPECT_EQ(made.created_at, first_put);
  EXPECT_EQ(made.updated_at, first_put);
  // Moves the fixture's clock so that the kept creation time and the new update time can be told
  // apart.
  clock.sleep(std::chrono::seconds(5));
  const auto updated =
      cluster()
          .put_dns_provider_credential("dns/prod", DnsProviderKind::GandiLivedns, key("k2"))
          .value();
  EXPECT_EQ(updated.created_at, first_put);
  EXPECT_EQ(updated.updated_at, clock.now());
  const DnsProviderCredential resolved =
      cluster().resolve_dns_provider_credential("dns/prod").value();
  EXPECT_EQ(resolved.provider, DnsProviderKind::GandiLivedns);
  EXPECT_EQ(resolved.api_key, key("k2"));
  // References match exactly: a trailing space or a capital letter names another credential.
  EXPECT_EQ(store_text(cluster().resolve_dns_provider_credential("dns/prod ")), "not found");
  EXPECT_EQ(store_text(cluster().resolve_dns_provider_credential("DNS/prod")), "not found");

  cluster().put_dns_provider_credential("dns1", DnsProviderKind::Cloudflare, key("k")).value();
  cluster().put_dns_provider_credential("dns-a", DnsProviderKind::Cloudflare, key("k")).value();
  std::vector<std::string> references;
  for (const auto& listed : cluster().list_dns_provider_credentials().value())
    references.push_back(listed.reference);
  // The listing follows byte order, in which '-' comes before '/' and '/' before '1', and not the
  // order of the puts.
  EXPECT_EQ(references, (std::vector<std::string>{"dns-a", "dns/prod", "dns1"}));

  // Each row breaks a rule and names the conflict it must give. The first reference is one
  // character over the limit of 64, and the third also has an unknown provider, which shows that
  // the reference is checked before the provider.
  const struct {
    std::string reference;
    DnsProviderKind provider;
    std::string text;
  } refused[] = {
      {std::string(65, 'a'), DnsProviderKind::Cloudflare,
       "conflict: credential reference must be 1..=64 characters"},
      {"Dns", DnsProviderKind::Cloudflare,
       "conflict: credential reference \"Dns\" contains characters outside [a-z0-9_-./]"},
      {"a//b", DnsProviderKind::Unknown,
       "conflict: credential reference \"a//b\" must not begin or end with '/', double a '/', or "
       "contain a '..' segment"},
      {"ok", DnsProviderKind::Unknown, "conflict: unknown DNS provider cannot own a credential"},
  };
  for (const auto& c : refused) {
    EXPECT_UNCHANGED(store, EXPECT_EQ(store_text(cluster().put_dns_provider_credential(
                                          c.reference, c.provider, key("k"))),
                                      c.text));
  }
}

TEST_F(Keys, OneRolloutIsRecordedAtATime) {
  const ConsoleSecretRollout first{.id = id(1), .client_secret = Secret("s1"), .generation = 1};
  EXPECT_EQ(cluster().get_console_secret_rollout().value(), std::nullopt);
  cluster().create_console_secret_rollout(first).value();
  ConsoleSecretRollout again = first;
  again.generation = 9;
  // Repeating the create with the same id succeeds without storing anything, so generation 9 is
  // dropped and the read below still finds 1.
  EXPECT_UNCHANGED(store, cluster().create_console_secret_rollout(again).value());
  EXPECT_UNCHANGED(store,
                   EXPECT_EQ(store_text(cluster().create_console_secret_rollout({.id = id(2)})),
                             "conflict: a console secret rollout is already recorded"));
  // A delete that names another id succeeds too, but leaves the recorded rollout in place.
  EXPECT_UNCHANGED(store, cluster().delete_console_secret_rollout(id(2)).value());
  EXPECT_EQ(cluster().get_console_secret_rollout().value(), first);
  cluster().delete_console_secret_rollout(id(1)).value();
  EXPECT_EQ(cluster().get_console_secret_rollout().value(), std::nullopt);
  // Once the recorded rollout is deleted by its own id, a different one can be created.
  cluster().create_console_secret_rollout({.id = id(2)}).value();
}

}  // namespace
}  // namespace corvel::store::mem
