/*
 * Tests which authorities a client ends up trusting, and from which source they came. The fixture
 * gives each test an empty environment, a directory and an authority of its own. Some tests start
 * a real HTTPS server and compare the outcome of a request; others build a RootStore directly and
 * count its certificates, using files of different counts to show which source was read. Log
 * output is captured where the message itself is part of the behaviour.
 */
#include <cstdlib>

#include <gmock/gmock.h>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-tls/client.hpp"
#include "corvel-tls/system_roots.hpp"
#include "support/http_server.hpp"

namespace corvel::tls {
namespace {

using ::testing::HasSubstr;
using testing::HttpServer;
using testing::Identity;
using testing::TestCa;

// Well-formed PEM around bytes that are no certificate, so it passes the PEM reader and is refused
// only when it is added to a store.
const std::string NOT_A_CERTIFICATE = crypto::pem_encode("CERTIFICATE", "junk");

class Trust : public ::testing::Test {
 protected:
  // Cleared before and after each test, so neither the caller's shell nor an earlier test can
  // supply roots.
  Trust() { clear_environment(); }
  ~Trust() override { clear_environment(); }

  static void clear_environment() {
    for (auto name : {"SSL_CERT_FILE", "SSL_CERT_DIR", DC_ANCHORS_VARIABLE}) unsetenv(name);
  }

  Path file(const Path& name, const std::string& content) {
    const auto path = directory.path() / name;
    EXPECT_TRUE(make_directories(path.parent_path()) && write_atomic(path, content));
    return path;
  }

  /// "trusted", or why not.
  static std::string verdict(const http::Client& client, const Identity& identity) {
    HttpServer server({{.body = "trusted"}}, testing::presenting(identity));
    auto reply = client.get(server.url());
    if (reply) return *reply->text();

    // A refusal has to come while connecting, before the server has seen any request.
    EXPECT_TRUE(reply.error().cause<http::TransportError>()->is_connect());
    EXPECT_TRUE(server.requests().empty());
    return reply.error().joined();
  }

  static http::Client trusting(const std::string& pem) {
    RootStore roots;
    add_anchors_pem(roots, pem);
    return http::Client({.tls = client_config(std::move(roots))});
  }

  static std::string logged_by(const std::function<void()>& action) {
    init_logging("NO_SUCH_VARIABLE", "debug");
    ::testing::internal::CaptureStderr();
    action();
    // Logging is turned off before the capture ends, so only the action's own output is wanted in
    // the result.
    init_logging("NO_SUCH_VARIABLE", "off");
    return ::testing::internal::GetCapturedStderr();
  }

  TempDir directory = TempDir::create().take();
  TestCa ca;
};

TEST_F(Trust, APrivateAuthorityCountsOnlyWhenTheEnvironmentNamesIt) {
  const auto identity = ca.issue();
  const auto path = file("roots/ca.pem", ca.pem());
  EXPECT_THAT(verdict(build_http_client(), identity), HasSubstr("unable to get local issuer"));

  const std::pair<const char*, Path> settings[] = {
      {DC_ANCHORS_VARIABLE, path}, {"SSL_CERT_FILE", path}, {"SSL_CERT_DIR", path.parent_path()}};
  for (const auto& [variable, value] : settings) {
    // Each variable has to win trust alone, without help from the one before.
    clear_environment();
    setenv(variable, value.c_str(), 1);
    EXPECT_EQ(verdict(build_http_client(), identity), "trusted") << variable;
  }

  // Anchors add to the other roots, even when one bears the same name.
  setenv(DC_ANCHORS_VARIABLE, file("namesake.pem", TestCa().pem()).c_str(), 1);
  // SSL_CERT_DIR is still set from the last turn of the loop and supplies the real authority,
  // while the anchors now name one with another key.
  EXPECT_EQ(verdict(build_http_client(), identity), "trusted");

  // SSL_CERT_DIR still names the authority here, but a client made without these roots does not
  // take it up.
  EXPECT_THAT(verdict(http::Client(), identity), HasSubstr("unable to get local issuer"));
}

TEST_F(Trust, TheWholeChainAndTheNameAreChecked) {
  const TestCa namesake;
  const auto issuing = ca.subordinate("Issuing CA");
  auto with_own_root = namesake.issue();
  // The server now sends its own root along. That must not help, since trust comes from the
  // client's anchors alone.
  with_own_root.chain_pem += namesake.pem();

  // An intermediate is enough as the only anchor for what it issued, but it does not vouch for
  // what its parent issued directly. The negative lifetime makes a certificate that has already
  // expired. With two authorities of one name, either order must work, so the check cannot stop at
  // the first match by name.
  const struct {
    std::string anchors;
    Identity identity;
    std::string expected;
  } cases[] = {
      {ca.pem(), issuing.issue(), "trusted"},
      {issuing.pem(), issuing.issue(), "trusted"},
      {ca.pem(), ca.issue("DNS:other.example"), "subject name"},
      {ca.pem(), ca.issue("IP:127.0.0.1", -1h), "expired"},
      {ca.pem(), namesake.issue(), "SSL certificate problem"},
      {ca.pem(), with_own_root, "SSL certificate problem"},
      {issuing.pem(), ca.issue(), "SSL certificate problem"},
      // A renewed authority keeps its name and changes its key.
      {namesake.pem() + ca.pem(), ca.issue(), "trusted"},
      {ca.pem() + namesake.pem(), ca.issue(), "trusted"},
  };
  for (const auto& [anchors, identity, expected] : cases) {
    EXPECT_THAT(verdict(trusting(anchors), identity), HasSubstr(expected));
  }
}

TEST_F(Trust, OneSystemSourceSuppliesTheRoots) {
  const auto one = file("one.pem", ca.pem());
  // The same certificate twice counts as 2, because the store keeps duplicates. A size of 1
  // therefore points to the first file and 2 to this one.
  const auto two = file("folder/two", ca.pem() + ca.pem());
  const auto invalid = file("folder/invalid", NOT_A_CERTIFICATE);
  const auto missing = directory.path() / "missing";
  // Lies one level below the folder; if it were read, the last count would be 3.
  file("folder/below/unread", ca.pem());

  // The missing path is passed over and the first readable bundle gives 1. Going on to the second
  // bundle or the fallback would give more.
  EXPECT_EQ(system_root_cert_store({{missing, one, two}, {two}, {}}).size(), 1);
  // The missing and the invalid file leave the store empty, so the search goes on to the third;
  // its one certificate ends it before the last file and the directory.
  EXPECT_EQ(system_root_cert_store({{}, {missing, invalid, one, two}, {two.parent_path()}}).size(),
            1);
  // The native bundle can be read but holds nothing valid, so the fallbacks are still tried. The
  // folder gives 2 from one file and nothing from the invalid one.
  EXPECT_EQ(system_root_cert_store({{invalid}, {}, {missing, two.parent_path()}}).size(), 2);
}

TEST_F(Trust, TheBuiltInRootsAreTheLastResortAndAnnouncedOnce) {
  // Splitting gives one piece more than there are markers, hence the subtraction.
  const auto count = split(builtin_roots_pem(), "BEGIN CERTIFICATE").size() - 1;
  const auto log = logged_by([&] {
    EXPECT_EQ(system_root_cert_store({{}, {}, {}}).size(), count);
    EXPECT_EQ(system_root_cert_store({{}, {}, {}}).size(), count);
  });
  // Two pieces mean that the phrase occurs once, although two stores were built.
  EXPECT_EQ(split(log, "using bundled Mozilla roots").size(), 2) << log;
}

TEST_F(Trust, TheDefaultAnchorsAreReadOnlyWhenTheNamedOnesCannotBe) {
  const auto fallback = file("anchors.pem", ca.pem() + ca.pem());
  // The first file holds a key, which is ignored, a refused block and one good certificate, so 1
  // is added. The empty file can be read, so it counts as an answer and the fallback stays unread.
  // The empty path cannot be read, and the fallback's 2 are added.
  const struct {
    Path named;
    size_t added;
    std::string logged;
  } cases[] = {
      {file("mixed", ca.issue().key_pem + NOT_A_CERTIFICATE + ca.pem()), 1, "skipped 1 invalid"},
      {file("empty", ""), 0, "added 0 DC anchor(s) from CORVEL_DC_ANCHORS="},
      {"", 2, "cannot read DC anchors from CORVEL_DC_ANCHORS=: No such file"},
  };
  for (const auto& [named, added, logged] : cases) {
    setenv(DC_ANCHORS_VARIABLE, named.c_str(), 1);
    RootStore store;
    EXPECT_THAT(logged_by([&] { load_dc_anchors_blocking(store, fallback); }), HasSubstr(logged));
    EXPECT_EQ(store.size(), added);
  }
}

TEST_F(Trust, ATruncatedCertificateIsRefused) {
  const auto der = crypto::pem_decode(ca.pem()).at(0)->der;
  RootStore store;
  // Tries each proper prefix, from no bytes to all but the last.
  for (size_t size = 0; size < der.size(); ++size) EXPECT_FALSE(store.add(der.substr(0, size)));
  EXPECT_TRUE(store.add(der));
}

}  // namespace
}  // namespace corvel::tls
