/*
 * Checks http_get and http_download against a local server with scripted replies. A download has
 * to return the digest of the bytes it wrote, hold them to the expected size and report failures
 * with the URL or path concerned. Replies given as a list are served in order, and the last one is
 * repeated for further requests. The request time-out and the SSL_CERT_FILE variable belong to the
 * whole process, so the tests that set them put them back.
 */
#include "host-resources/http.hpp"

#include <fstream>

#include <gmock/gmock.h>

#include "corvel-client-core/hooks.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-http/error.hpp"
#include "support/http_server.hpp"

namespace host_resources::http {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::Reply;
using corvel::testing::TestCa;

struct Download : ::testing::Test {
  // Declared before the file path, which is built from it; members are initialized in this order.
  corvel::TempDir folder = corvel::TempDir::create().value();
  corvel::Path file = folder.path() / "artifact";

  // A file that cannot be opened also reads as empty, so this does not tell a missing file from an
  // empty one.
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(Download, HashesWhatItWritesAndReplacesTheOldFile) {
  // 300 << 10 is 307200 bytes; with the tail the body has 307204.
  std::string body(300 << 10, 'x');  // more than the buffer, and not a multiple of it
  body += "tail";
  HttpServer server({{.body = body}, {.body = ""}});
  // The old file is 1 MiB, longer than the new body, so bytes left from it would show in the
  // comparison.
  std::ofstream(file) << std::string(1 << 20, 'o');

  EXPECT_EQ(http_download(server.url("/a"), body.size(), file).value(),
            corvel::crypto::sha256_hex(body));
  EXPECT_EQ(contents(), body);
  // Zero is a valid size: the file is emptied and the digest is that of no bytes.
  EXPECT_EQ(http_download(server.url("/a"), 0, file).value(), corvel::crypto::sha256_hex(""));
  EXPECT_EQ(contents(), "");
  EXPECT_EQ(http_get(server.url("/b")).value(), "");
}

TEST_F(Download, AFailedStatusLeavesTheDestinationAlone) {
  HttpServer server({{.status = 404, .body = "no"}});
  const auto url = server.url("/missing");
  // The size matches the error body, so it is the status that fails the call, and before the file
  // is created.
  EXPECT_EQ(http_download(url, 2, file).error().joined(), "GET " + url + " -> 404 Not Found");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(http_get(url).error().joined(), "GET " + url + " -> 404 Not Found");

  // Missing parent folders are not created; the error starts with the path and ends with the
  // system's reason.
  const auto nowhere = folder.path() / "no/such/folder";
  HttpServer fine({{.body = "x"}});
  EXPECT_THAT(http_download(fine.url(), 1, nowhere).error().joined(),
              ::testing::StartsWith("creating " + nowhere.native() + ": "));
}

TEST_F(Download, HoldsAnArtifactToItsSizeAndTheTimeOut) {
  // Short, so that the two stalled replies end soon.
  corvel::client::set_request_timeout(std::chrono::seconds(1));
  // Without a Content-Length the body ends when the connection closes, so only counting the bytes
  // can show that it is too long or too short.
  const auto head = [](std::string_view length) {
    return fmt::format("HTTP/1.1 200 OK\r\n{}Connection: close\r\n\r\n", length);
  };
  // An empty failure stands for the time-out, which names its limit.
  const struct {
    // raw is sent exactly as written, while body gets its headers from the server, which is how
    // the second case announces 4 bytes.
    Reply reply;
    std::string failure;
  } cases[] = {
      {{.raw = head("") + "abcdef"}, "sent more than the 3 bytes that its record gives"},
      {{.body = "abcd"}, "announces 4 bytes where its record gives 3"},
      {{.raw = head("") + "ab"}, "ended after 2 of 3 bytes"},
      {{.raw = head("Content-Length: 3\r\n") + "ab", .stall = true}, ""},
      {{.raw = "", .stall = true}, ""},
  };
  for (const auto& [reply, failure] : cases) {
    HttpServer server({reply});
    const auto got = http_download(server.url("/a"), 3, file);
    ASSERT_FALSE(got) << failure;
    // Searches the whole error for the transport's part, whatever context was added around it.
    const auto* transport = got.error().find<corvel::http::TransportError>();
    if (failure.empty()) {
      EXPECT_TRUE(transport && transport->timed_out && transport->limit.starts_with("1s "));
    } else {
      EXPECT_THAT(got.error().joined(), ::testing::HasSubstr(failure));
    }
  }
  // Later tests would otherwise run under the one-second limit.
  corvel::client::set_request_timeout(std::nullopt);
}

// The host's store (SSL_CERT_FILE here) vouches for nothing that this client fetches.
TEST_F(Download, TrustsNoRootOfTheHostsStore) {
  const TestCa authority("Host-only CA");
  const auto roots = folder.path() / "roots.pem";
  // The certificate's own authority is in the store, so a client that read the store would accept
  // this server.
  std::ofstream(roots) << authority.pem();
  ::setenv("SSL_CERT_FILE", roots.c_str(), 1);
  HttpServer server({{.body = "secret"}}, corvel::testing::presenting(authority.issue()));
  const auto url = server.url("/manifest.json");
  // Fetched before the variable is unset and asserted after, so a failed assertion cannot leave it
  // set.
  const auto refused = http_get(url);
  ::unsetenv("SSL_CERT_FILE");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "fetching " + url);
}

}  // namespace
}  // namespace host_resources::http
