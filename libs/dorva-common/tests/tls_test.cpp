/*
 * Tries the loaded configurations against the `openssl` command, as client and as server, so that
 * both ends of a handshake are not the same code. The fixture issues certificates from a trusted
 * and a foreign test CA, writes them as PEM files to a temporary folder and hands their paths to
 * `TlsConfig::load`. Further tests cover the errors of loading and the rules for the identity in a
 * certificate. The `openssl` tool must be installed.
 */
#include "dorva-common/tls.hpp"

#include <future>

#include <gmock/gmock.h>

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "dorva-common/tests/outcome.hpp"
#include "support/http_server.hpp"

namespace corvel::dorva {
namespace {

using ::testing::HasSubstr;
using testing::HttpServer;
using testing::TestCa;

const std::string ID = "0e7b3c1a-5d2f-4b6e-9a10-7c4d8e2f1b3a";
const std::string GATEWAY = "urn:dorva:gateway:" + ID;

class StorageTls : public ::testing::Test {
 protected:
  // The counter gives each file a new name, so paths handed out earlier keep their content.
  std::string file(const std::string& content) {
    const auto path = folder.path() / std::to_string(++file_count);
    EXPECT_TRUE(write_atomic(path, content));
    return path;
  }

  /// A service with a certificate from `issuer`, that trusts `ca`.
  TlsPaths service(const TestCa& issuer, const std::string& names = "IP:127.0.0.1,URI:" + GATEWAY) {
    // The third file is always `ca`, even for a foreign issuer, so a stranger differs in the
    // certificate it presents and not in what it trusts.
    const auto identity = issuer.issue(names);
    return {file(identity.chain_pem), file(identity.key_pem), file(ca.pem())};
  }

  /// What `openssl s_client` prints while it asks `server` for a page.
  std::string ask_with_openssl(const HttpServer& server, const std::vector<std::string>& more) {
    // With `-ign_eof` the client stays after its input ends, and so lives to print the reply.
    ProcessSpec spec{
        .argv = {"openssl", "s_client", "-ign_eof", "-verify_return_error", "-CAfile",
                 file(ca.pem()), "-connect", fmt::format("127.0.0.1:{}", server.port())},
        .input = "GET / HTTP/1.1\r\n\r\n",
        .timeout = 60s,
    };
    spec.argv.insert(spec.argv.end(), more.begin(), more.end());
    return run_process(spec)->out;
  }

  const TempDir folder = *TempDir::create();
  int file_count = 0;
  const TestCa ca;
  const TestCa foreign{"Foreign CA"};
};

TEST_F(StorageTls, AdmitsOpensslAsTheModeSays) {
  using enum ClientAuthMode;
  const auto own = service(ca);
  const auto other = service(foreign);
  const std::vector<std::string> member{"-cert", own.cert, "-key", own.key};
  const std::vector<std::string> stranger{"-cert", other.cert, "-key", other.key};

  // Optional admits a client without a certificate but not one with a bad certificate, while None
  // does not look at it. The last two cases need no certificate and still fail, on the protocol
  // version and on the cipher suite.
  const std::tuple<ClientAuthMode, std::vector<std::string>, bool> cases[] = {
      {MutualTls, member, true},    {MutualTls, {}, false},
      {MutualTls, stranger, false}, {Optional, {}, true},
      {Optional, stranger, false},  {None, stranger, true},
      {None, {"-tls1_2"}, false},   {None, {"-ciphersuites", "TLS_AES_256_GCM_SHA384"}, false},
  };
  for (const auto& [mode, arguments, is_admitted] : cases) {
    // Declared before the server, so that it outlives the connections made with it.
    const auto config = *TlsConfig::load(service(ca), mode);
    const HttpServer server({{.raw = "welcome"}}, config.server_config);
    // The page is the proof of admission: in TLS 1.3 a client can finish its handshake before the
    // server has judged the client's certificate.
    EXPECT_EQ(ask_with_openssl(server, arguments).contains("welcome"), is_admitted)
        << wire_name(mode) << ' ' << join(arguments, " ");
  }
}

TEST_F(StorageTls, PresentsItsCertificateToOpenssl) {
  const auto peer = service(ca);
  std::promise<std::string> address;
  // Port 0 lets the system choose a free port, which the tool then prints after "ACCEPT".
  // `-naccept 1` ends it after one connection, so the thread below can be joined.
  const ProcessSpec s_server{
      .argv = {"openssl", "s_server", "-www", "-naccept", "1", "-accept", "127.0.0.1:0", "-Verify",
               "2", "-verify_return_error", "-CAfile", peer.ca, "-cert", peer.cert, "-key",
               peer.key},
      .on_line =
          [&](Stream, std::string_view line) {
            if (auto rest = strip_prefix(line, "ACCEPT ")) address.set_value(std::string(*rest));
          },
      .timeout = 60s,
  };
  // Declared after the promise and the process description, so it is joined before they are
  // destroyed.
  const std::jthread server([&] { run_process(s_server).ignore(); });
  auto listening = address.get_future();
  // Bounds the wait; if the tool never starts listening, `get` would block for good.
  ASSERT_EQ(listening.wait_for(60s), std::future_status::ready);

  // The certificate comes from a CA below the one the peer trusts, so the intermediate must be
  // sent along with the leaf. Mode None concerns the server side; the client still presents its
  // certificate.
  const auto config = *TlsConfig::load(service(ca.subordinate("Below")), ClientAuthMode::None);
  auto reply = http::Client({.tls = config.client_config}).get("https://" + listening.get());
  ASSERT_EQ(outcome(reply), "ok");
  // The tool's status page describes the connection, including the client certificate it received.
  const auto page = *reply->text();
  EXPECT_THAT(page, HasSubstr("Cipher is TLS_AES_128_GCM_SHA256"));
  EXPECT_THAT(page, HasSubstr("URI:" + GATEWAY));
}

TEST_F(StorageTls, TrustsNoServerOutsideItsBundle) {
  const HttpServer server({{.body = "hello"}}, presenting(foreign.issue()));
  const auto config = *TlsConfig::load(service(ca), ClientAuthMode::None);
  EXPECT_FALSE(http::Client({.tls = config.client_config}).get(server.url()));
}

TEST_F(StorageTls, NamesTheFileThatIsWrong) {
  const auto [cert, key, anchors] = service(ca);
  // Sound PEM around bytes that are no certificate: it gets past the PEM decoder and fails later,
  // as an anchor or in the TLS library.
  const auto junk = file(crypto::pem_encode("CERTIFICATE", "junk"));
  // A certificate ahead of the key in the key file is passed over. `service(ca).key` is a valid
  // key from another issue, so the mismatch is all that is wrong there.
  const std::pair<TlsPaths, std::string> cases[] = {
      {{cert, file(*read_file(cert) + *read_file(key)), anchors}, "ok"},
      {{cert, key, "/nowhere"}, "failed to read TLS file /nowhere: No such file"},
      {{key, key, anchors}, "no valid PEM entries in " + key + ": no CERTIFICATE blocks"},
      {{cert, cert, anchors}, "no valid PEM entries in " + cert},
      {{cert, key, junk}, "CA bundle " + junk + " is empty or unparseable"},
      {{cert, service(ca).key, anchors}, "private key does not match certificate"},
      {{junk, key, anchors}, "TLS library error: "},
  };
  for (const auto& [paths, expected] : cases) {
    EXPECT_THAT(outcome(TlsConfig::load(paths, ClientAuthMode::MutualTls)),
                ::testing::StartsWith(expected));
  }
}

TEST_F(StorageTls, ACertificateNamesItsServiceOnceAndInOneSpelling) {
  // Other URIs and DNS entries are ignored, even a DNS entry that spells out an identity. The
  // prefix is recognised in any case, so an upper-case one counts as a second name, yet alone it
  // is malformed. The UUID must be in lower case.
  const std::pair<std::string, std::string> cases[] = {
      {"URI:spiffe://x,DNS:a,URI:" + GATEWAY, GATEWAY},
      {"DNS:" + GATEWAY + ",URI:urn:x", "certificate has no urn:dorva: URI SAN"},
      {"URI:" + GATEWAY + ",URI:URN:DORVA:x", "more than one urn:dorva: URI SAN"},
      {"URI:urn:dorva:gateway,URI:" + GATEWAY, R"(malformed identity URI SAN "urn:dorva:gateway")"},
      {"URI:URN:DORVA:gateway:" + ID, "malformed"},
      {"URI:urn:dorva:gateway:" + ascii_upper(ID), "malformed"},
      {"URI:urn:dorva:janitor:" + ID, "malformed"},
      {"URI:urn:dorva:master:" + Uuid{}.to_string(), "malformed"},
  };
  for (const auto& [names, expected] : cases) {
    const auto identity = identity_from_pem_file(service(ca, names).cert);
    EXPECT_THAT(identity ? identity->uri() : outcome(identity), HasSubstr(expected)) << names;
  }
}

TEST_F(StorageTls, APeerMustBeTheExpectedOne) {
  const auto der = load_certs(service(ca).cert)->front();
  const auto id = *Uuid::parse(ID);
  EXPECT_TRUE(expect_identity(der, {ServiceRole::Gateway, id}));
  EXPECT_EQ(outcome(expect_identity(der, {ServiceRole::BlockEngine, id})),
            "certificate role gateway, expected block-engine");
  EXPECT_THAT(outcome(expect_identity(der, {ServiceRole::Gateway, Uuid::random()})),
              HasSubstr("certificate names " + GATEWAY));
  // One byte after the certificate is enough for a refusal.
  EXPECT_EQ(outcome(identity_from_der(der + "x")), "certificate: trailing bytes after certificate");
}

}  // namespace
}  // namespace corvel::dorva
