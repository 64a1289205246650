/*
 * Tests the server side from the inside out: parsing a chain with its key, choosing a slot by
 * name, then a running HTTPS server whose bundles change on disk. The last test writes bundles,
 * loads them, and connects with a client that trusts only the test authority, so a successful
 * request shows which certificate was served. Its steps build on one another, as each reload is
 * compared with the state that the step before left.
 */
#include "corvel-tls/server.hpp"

#include <gmock/gmock.h>

#include "corvel-base/process.hpp"
#include "corvel-tls/client.hpp"
#include "support/http_server.hpp"

namespace corvel::tls {
namespace {

using testing::HttpServer;
using testing::Identity;
using ::testing::StartsWith;
using testing::TestCa;

// The assertion leaves only this helper when a write fails; the calling test goes on.
void write_bundle(const BundlePaths& paths, const Identity& identity, std::string_view meta) {
  ASSERT_TRUE(make_directories(paths.dir) && write_atomic(paths.chain(), identity.chain_pem) &&
              write_atomic(paths.key(), identity.key_pem) && write_atomic(paths.meta(), meta));
}

std::string openssl(std::vector<std::string> arguments, std::string input = "") {
  arguments.insert(arguments.begin(), "openssl");
  return run_process({.argv = std::move(arguments), .input = std::move(input), .timeout = 60s})
      ->out;
}

TEST(CertifiedKey, SaysWhichFileIsAtFault) {
  const TestCa ca;
  const auto [chain, key] = ca.issue();
  const std::string cut_short = "-----BEGIN CERTIFICATE-----\n";
  // The traditional form labels the block as an RSA key instead of a generic private key, so the
  // cases cover both kinds of label.
  const auto rsa_key = openssl({"genrsa", "-traditional", "2048"});
  const auto rsa_chain =
      openssl({"req", "-x509", "-subj", "/CN=rsa", "-key", "/dev/stdin"}, rsa_key);

  // The first case puts both blocks into both files, in opposite orders: each file is searched for
  // its own kind of block and the other kind is passed over. A broken block after a good
  // certificate still fails the chain.
  const struct {
    std::string chain, key, expected;
  } cases[] = {
      {key + chain, chain + key, "ok"},
      {chain, openssl({"pkey", "-traditional"}, key), "ok"},
      {rsa_chain, rsa_key, "ok"},
      {key, key, "chain.pem: no PEM certificates found"},
      {chain + cut_short, key, "chain.pem: invalid PEM: "},
      {chain, cut_short, "key.pem: invalid PEM: "},
      {chain, chain, "key.pem: no private key found"},
      {chain, ca.issue().key_pem, "certificate chain and private key do not match: "},
      {chain, rsa_key, "certificate chain and private key do not match: "},
  };
  for (const auto& test : cases) {
    const auto parsed = parse_certified_key(test.chain, test.key);
    EXPECT_THAT(parsed ? "ok" : parsed.error().message(), StartsWith(test.expected));
  }
}

TEST(SniResolver, ChoosesTheFirstSlotThatServesTheName) {
  SniResolver resolver;
  EXPECT_EQ(resolver.resolve("a"), nullptr);

  const auto identity = TestCa().issue();
  const auto slot = [&](std::vector<std::string> names) {
    // Each slot parses the same PEM anew, so comparing pointers below tells the slots apart
    // although their certificates are equal.
    return Slot{.meta = BundleMeta{.names = std::move(names)},
                .key = *parse_certified_key(identity.chain_pem, identity.key_pem)};
  };
  const std::vector slots = {slot({}), slot({"api.example", "*.b.c"}), slot({"x.b.c", "last"})};
  resolver.replace(slots);

  // Case is ignored, and a wildcard stands for exactly one label. "x.B.c" fits "*.b.c" in slot 1,
  // which wins over the exact "x.b.c" in slot 2 because it comes first. "y.x.b.c" has one label
  // too many and "b.c" one too few, so both get slot 0.
  const std::pair<std::optional<std::string_view>, size_t> cases[] = {
      {std::nullopt, 0}, {"API.Example", 1}, {"x.B.c", 1}, {"y.x.b.c", 0}, {"b.c", 0}, {"last", 2}};
  for (const auto& [name, chosen] : cases) {
    EXPECT_EQ(resolver.resolve(name), slots[chosen].key) << name.value_or("no name");
  }
}

TEST(ServerTls, ServesByNameAndSurvivesABadReload) {
  const auto directory = TempDir::create();
  const BundlePaths first{directory->path() / "first"}, second{directory->path() / "second"};
  const TestCa ca;
  write_bundle(first, ca.issue("DNS:one.test"), R"({"generation": 1})");
  write_bundle(second, ca.subordinate("Issuing").issue("DNS:two.test"), R"({"names": ["*.test"]})");

  // The absent bundle is not the first, so loading succeeds without it.
  auto tls = *ServerTls::load({first, {directory->path() / "absent"}, second});
  HttpServer server({{.body = "hello"}}, [&](ssl_ctx_st& context) { tls.configure(context); });
  const auto reaches = [&](const std::string& host) {
    RootStore roots;
    roots.add_pem(ca.pem());
    const http::Client client(
        {.tls = client_config(roots), .pins = {{host, *IpAddr::parse("127.0.0.1")}}});
    return client.get(fmt::format("https://{}:{}", host, server.port())).has_value();
  };
  EXPECT_TRUE(reaches("two.test"));
  // Neither bundle serves this name, so the default certificate is presented; it is for one.test
  // and the client refuses it.
  EXPECT_FALSE(reaches("localhost"));
  // No file has changed since the load: the reload succeeds and reports false.
  EXPECT_EQ(tls.reload().ok(), false);

  // The new certificate is good but its metadata is cut off, which fails the reload as a whole and
  // leaves generation 1 in place.
  write_bundle(first, ca.issue("DNS:localhost"), "{");
  EXPECT_THAT(tls.reload().error().message(),
              StartsWith(first.meta().string() + ": invalid bundle metadata: "));
  EXPECT_EQ(tls.current_meta()->generation, 1);

  // Metadata may be missing, though not malformed. With the file gone, the certificate written
  // above is taken up and there is no metadata to report.
  ASSERT_TRUE(remove_file(first.meta()));
  EXPECT_EQ(tls.reload().ok(), true);
  EXPECT_TRUE(reaches("localhost"));
  EXPECT_FALSE(tls.current_meta());
}

}  // namespace
}  // namespace corvel::tls
