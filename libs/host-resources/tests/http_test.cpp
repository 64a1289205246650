#include "host-resources/http.hpp"

#include <fstream>

#include <gmock/gmock.h>

#include "corvel-crypto/digest.hpp"
#include "support/http_server.hpp"

namespace host_resources::http {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::Reply;
using corvel::testing::TestCa;

struct Download : ::testing::Test {
  corvel::TempDir folder = corvel::TempDir::create().value();
  corvel::Path file = folder.path() / "artifact";

  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(Download, HashesWhatItWritesAndReplacesTheOldFile) {
  std::string body(300 << 10, 'x');  // more than the buffer, and not a multiple of it
  body += "tail";
  HttpServer server({{.body = body}, {.body = ""}});
  std::ofstream(file) << std::string(1 << 20, 'o');

  EXPECT_EQ(http_download(server.url("/a"), body.size(), file).value(),
            corvel::crypto::sha256_hex(body));
  EXPECT_EQ(contents(), body);
  EXPECT_EQ(http_download(server.url("/a"), 0, file).value(), corvel::crypto::sha256_hex(""));
  EXPECT_EQ(contents(), "");
  EXPECT_EQ(http_get(server.url("/b")).value(), "");
}

TEST_F(Download, AFailedStatusLeavesTheDestinationAlone) {
  HttpServer server({{.status = 404, .body = "no"}});
  const auto url = server.url("/missing");
  EXPECT_EQ(http_download(url, 2, file).error().joined(), "GET " + url + " -> 404 Not Found");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(http_get(url).error().joined(), "GET " + url + " -> 404 Not Found");

  const auto nowhere = folder.path() / "no/such/folder";
  HttpServer fine({{.body = "x"}});
  EXPECT_THAT(http_download(fine.url(), 1, nowhere).error().joined(),
              ::testing::StartsWith("creating " + nowhere.native() + ": "));
}

// The host's store (SSL_CERT_FILE here) vouches for nothing that this client fetches.
TEST_F(Download, TrustsNoRootOfTheHostsStore) {
  const TestCa authority("Host-only CA");
  const auto roots = folder.path() / "roots.pem";
  std::ofstream(roots) << authority.pem();
  ::setenv("SSL_CERT_FILE", roots.c_str(), 1);
  HttpServer server({{.body = "secret"}}, corvel::testing::presenting(authority.issue()));
  const auto url = server.url("/manifest.json");
  const auto refused = http_get(url);
  ::unsetenv("SSL_CERT_FILE");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "fetching " + url);
}

}  // namespace
}  // namespace host_resources::http
