#include "corveladm/setup/discovery.hpp"

#include <gmock/gmock.h>

#include "corveladm/setup/tests/fake_host.hpp"

namespace corveladm::setup {
namespace {

using testing::FakeHost;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::zone_id;

constexpr std::string_view PROBE =
    "zlogin 00000000-0000-4000-8000-000000000001 /opt/fdb/bin/fdbcli -C /etc/fdb/fdb.cluster "
    "--timeout 15 --exec 'getrangekeys identity/ identity0 1'";

TEST(FdbClusterLine, ReadsTheSecretAndThePeers) {
  struct Case {
    std::string_view line;
    std::optional<std::pair<std::string, std::string>> found;
  };
  const Case cases[] = {
      {"corvel:s3cr3t@10.0.0.2:4500,10.0.0.3:4501:tls\n",
       {{"s3cr3t", "10.0.0.2,10.0.0.3:4501:tls"}}},
      {" corvel:id@ 10.0.0.2:4500 , ,junk ", {{"id", "10.0.0.2,junk"}}},
      {"other:id@10.0.0.2:4500", {}},
      {"corvel:@10.0.0.2:4500", {}},
      {"corvel:id 10.0.0.2:4500", {}},
      {"corvel:id@ , ", {}},
  };
  for (const auto& [line, found] : cases) EXPECT_EQ(parse_fdb_cluster_line(line), found) << line;
}

TEST(FdbClusterDiscovery, FallsBackFromFileToFileToMetadata) {
  FakeHost host;
  EXPECT_FALSE(discover_fdb_cluster(host)->secret);

  const auto zone = host.add_zone("corvel-fdb0", 1);
  const auto z = zone.to_string();
  host.answer("zlogin " + z + " cat /etc/fdb/fdb.cluster", "", 1);
  host.answer("zlogin " + z + " cat /data/etc/fdb/fdb.cluster", "corvel:abc@10.0.0.2:4500");
  auto found = discover_fdb_cluster(host).take();
  EXPECT_EQ(found.secret->expose(), "abc");
  EXPECT_EQ(found.peers, "10.0.0.2");

  // A readable file that does not parse sends it to the metadata, not to the second file.
  host.answer("zlogin " + z + " cat /etc/fdb/fdb.cluster", "garbage");
  host.metadata[{zone, "corvel:fdb_cluster_secret"}] = "meta";
  host.metadata[{zone, "corvel:fdb_cluster_peers"}] = "";
  host.ran.clear();
  found = discover_fdb_cluster(host).take();
  EXPECT_EQ(found.secret->expose(), "meta");
  EXPECT_FALSE(found.peers);
  EXPECT_EQ(host.ran.size(), 1u);
}

TEST(FdbSecret, APinOfNothingOrOfGenerateIsNoPin) {
  EXPECT_EQ(choose_fdb_secret("mine", Secret("found")).expose(), "mine");
  EXPECT_EQ(choose_fdb_secret("generate", Secret("found")).expose(), "found");
  EXPECT_THAT(choose_fdb_secret("", std::nullopt).expose(), MatchesRegex("[0-9a-f]{32}"));
}

TEST(IdentityKeyspace, IsClassifiedFromWhatFdbcliSaid) {
  using enum IdentityKeyspace;
  struct Case {
    std::string_view text;
    std::optional<IdentityKeyspace> keyspace;
  };
  const Case cases[] = {
      {"Range limited to 1 keys\n`identity/realm/1'", Present},
      {"RANGE LIMITED TO 1 KEYS\n   `identity/x'", Present},
      {"Range limited to 1 keys", Empty},
      {"ERROR: Database unavailable", std::nullopt},
  };
  for (const auto& [text, keyspace] : cases) {
    EXPECT_EQ(classify_identity_keyspace(text), keyspace) << text;
  }
}

TEST(IdentityKeyspace, AFailedRunIsAnErrorEvenWithThePhrase) {
  FakeHost host;
  host.answer(std::string(PROBE), "Range limited to 1 keys", 1);
  EXPECT_THAT(identity_keyspace(host, zone_id(1)).error().message(),
              HasSubstr("reading the identity keyspace in zone 00000000-0000-4000-8000-"
                        "000000000001: Range limited to 1 keys"));

  host.answer(std::string(PROBE), "", 1, "  zlogin: zone unknown\n");
  EXPECT_THAT(identity_keyspace(host, zone_id(1)).error().message(),
              HasSubstr("000000000001: zlogin: zone unknown"));
}

struct IdentitySecret : ::testing::Test {
  FakeHost host;
  Uuid fdb = host.add_zone("corvel-fdb0", 1);
};

TEST_F(IdentitySecret, IsAdoptedFromTheReplacementFirst) {
  const auto founder = host.add_zone("corvel-corveld", 2);
  const auto replacement = host.add_zone("corvel-corveld1", 3);
  host.metadata[{founder, "corvel:duzazadov_admin_client_secret"}] = "founder's";
  EXPECT_EQ(identity_admin_client_secret(host)->expose(), "founder's");
  host.metadata[{replacement, "corvel:duzazadov_admin_client_secret"}] = "replacement's";
  EXPECT_EQ(identity_admin_client_secret(host)->expose(), "replacement's");
  EXPECT_TRUE(host.ran.empty());
}

TEST_F(IdentitySecret, IsMintedOnlyWhereNoStoreCanHoldAnEarlierOne) {
  host.answer(std::string(PROBE), "Range limited to 1 keys");
  EXPECT_THAT(identity_admin_client_secret(host)->expose(), MatchesRegex("[0-9a-f]{64}"));

  host.answer(std::string(PROBE), "Range limited to 1 keys\n`identity/realm'");
  auto refused = identity_admin_client_secret(host).error();
  EXPECT_THAT(refused.message(), HasSubstr("already holds an duzazadov store, and no corveld zone "
                                           "carries corvel:duzazadov_admin_client_secret"));
  EXPECT_EQ(refused.chain().size(), 1u);

  host.answer(std::string(PROBE), "ERROR: Database unavailable", 1);
  refused = identity_admin_client_secret(host).error();
  EXPECT_EQ(refused.message(), "checking corvel-fdb0 for a durable duzazadov store");
  EXPECT_THAT(refused.joined(), HasSubstr("its identity keyspace could not be read"));

  // A zone whose creation was cut off never had its database configured.
  host.files["/var/run/quarn/" + fdb.to_string() + ".journal"] = "{}";
  EXPECT_THAT(identity_admin_client_secret(host)->expose(), MatchesRegex("[0-9a-f]{64}"));
  host.files.clear();

  host.metadata[{fdb, "corvel:fdb_genesis"}] = " true\n";
  EXPECT_THAT(identity_admin_client_secret(host)->expose(), MatchesRegex("[0-9a-f]{64}"));
}

struct DorvadSecretsTest : ::testing::Test {
  FakeHost host;
  std::string zone = host.add_zone("corvel-dorvad0", 4).to_string();

  void env(std::string text) {
    host.answer("zlogin " + zone + " cat /data/etc/dorvad/secrets.env", std::move(text));
  }
};

TEST_F(DorvadSecretsTest, AreReadLineByLine) {
  host.answer("zlogin " + zone + " cat /data/etc/dorvad/cap-token.key", "\x01\xab\n");
  env("DORVAD_ADMIN_TOKEN=   \r\nDORVAD_ROOT_ACCESS_KEY_ID=AKIA1\nexport "
      "DORVAD_ROOT_SECRET_ACCESS_KEY=no\nDORVAD_ROOT_SECRET_ACCESS_KEY= s \n"
      "DORVAD_ROOT_SECRET_ACCESS_KEY=later\n");
  const auto found = discover_dorvad_secrets(host).take();
  EXPECT_EQ(found->cap_key_hex.expose(), "01ab0a");
  EXPECT_EQ(found->admin_token.expose(), "");
  EXPECT_EQ(found->root_access_key_id, "AKIA1");
  EXPECT_EQ(found->root_secret_access_key.expose(), "s");

  env("DORVAD_ADMIN_TOKEN=t\nDORVAD_ROOT_ACCESS_KEY_ID=k\n");
  EXPECT_EQ(discover_dorvad_secrets(host).error().message(),
            "secrets.env in corvel-dorvad0 has no DORVAD_ROOT_SECRET_ACCESS_KEY");
}

TEST_F(DorvadSecretsTest, AMissingKeyFileIsReportedBeforeAnyKey) {
  env("");
  host.answer("zlogin " + zone + " cat /data/etc/dorvad/cap-token.key", "", 1,
              "cat: cannot open\n");
  EXPECT_EQ(dorvad_credentials(host).error().joined(),
            "checking corvel-dorvad0 for existing secrets: read /data/etc/dorvad/cap-token.key "
            "from corvel-dorvad0 (" +
                zone + "): cat: cannot open");
}

TEST(DorvadCredentials, AreMintedWithoutTheZone) {
  const auto minted = dorvad_credentials(FakeHost{}).take();
  EXPECT_THAT(minted.cap_key_hex.expose(), MatchesRegex("[0-9a-f]{64}"));
  EXPECT_THAT(minted.admin_token.expose(), MatchesRegex("[0-9a-f]{64}"));
  EXPECT_THAT(minted.root_access_key_id, MatchesRegex("AKIA[0-9A-F]{16}"));
  EXPECT_THAT(minted.root_secret_access_key.expose(), MatchesRegex("[0-9a-f]{64}"));
}

TEST(HostFigures, GiveTheDefaults) {
  EXPECT_EQ(fdb_memory_for("16384\n"), 2u);
  EXPECT_EQ(fdb_memory_for("+24576"), 3u);
  EXPECT_EQ(fdb_memory_for("65536"), 8u);
  EXPECT_EQ(fdb_memory_for("1048576"), 8u);
  EXPECT_EQ(fdb_memory_for("16 GB"), 2u);
  EXPECT_EQ(fdb_memory_for("99999999999999999999999"), 2u);

  EXPECT_EQ(resolver_in("# x\n  nameserver 10.0.0.1 \nnameserver 10.0.0.2\n"), "10.0.0.1");
  EXPECT_EQ(resolver_in("nameserver   \nnameserver 10.0.0.2\n"), std::nullopt);

  FakeHost host;
  EXPECT_EQ(detect_gateway(host), std::nullopt);
  host.answer("route -n get default", "   route to: default\n    gateway: 10.0.0.1\n");
  EXPECT_EQ(detect_gateway(host), "10.0.0.1");
}

}  // namespace
}  // namespace corveladm::setup
