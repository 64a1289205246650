/*
 * Checks how a new build of the program replaces the installed one. The fixture packs a small
 * script as the candidate and installs a file with the text "old"; each test then passes the
 * tarball to extract_and_swap with a different guard. A guard with a client asks a local server
 * whether it serves the candidate's API version, and the answer decides whether the installed file
 * changes.
 */
#include "corveladm/release/swap.hpp"

#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "support/http_server.hpp"

namespace corveladm::release {
namespace {

using corvel::testing::HttpServer;

// A script is enough, since the candidate is asked for its API version by running it. With any
// other argument the test in brackets fails and the script ends with status 1.
constexpr std::string_view CANDIDATE =
    "#!/bin/sh\n[ \"$1\" = api-version ] && exec echo '{\"admin\":\"2099010100.0.0\"}'\n";

class Swap : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace(TempDir::create().value());
    ASSERT_TRUE(make_directories(build()));
    ASSERT_TRUE(make_directories(installed()));
    // The file has to be executable before it is packed, because tar records the mode and the
    // unpacked candidate is run.
    ASSERT_TRUE(write_atomic(build() / "corveladm", CANDIDATE, 0755));
    ASSERT_TRUE(write_atomic(installed() / "corveladm", "old", 0755));
    // The -C option makes the entry plain "corveladm", without the folder of the build in its
    // name.
    const auto packed = run_process(
        {.argv = {"tar", "-czf", tarball().string(), "-C", build().string(), "corveladm"},
         .timeout = 60s});
    ASSERT_TRUE(packed && packed->status.success());
  }

  Path build() const { return dir_->path() / "build"; }
  Path installed() const { return dir_->path() / "installed"; }
  Path tarball() const { return dir_->path() / "corveladm.tar.gz"; }

  static Client client_of(const HttpServer& server) {
    return Client::new_with_client(server.url(), http::Client());
  }

  std::optional<TempDir> dir_;
};

// The message begins with the phrase by which a refusal of the version is recognized; another 400
// would not mean the same.
constexpr std::string_view REFUSAL =
    R"({"message":"server does not support this API version: 2099010100.0.0"})";

TEST_F(Swap, ADeferredCandidateChangesNothing) {
  HttpServer corveld({{.status = 400, .body = std::string(REFUSAL)}});
  const auto outcome = extract_and_swap(tarball(), installed(), Guard::defer(client_of(corveld)));
  EXPECT_EQ(outcome.value(), Outcome::Deferred);
  EXPECT_EQ(read_file(installed() / "corveladm").value(), "old");
  EXPECT_FALSE(path_exists(installed() / "corveladm.lock"));
  // One request is made, and it carries the version that the candidate printed, not that of the
  // running build.
  ASSERT_EQ(corveld.requests().size(), 1u);
  EXPECT_EQ(corveld.requests()[0].target, "/v1/health");
  EXPECT_EQ(corveld.requests()[0].headers.get("api-version"), "2099010100.0.0");
}

TEST_F(Swap, AServedCandidateGoesIn) {
  HttpServer corveld({{.status = 204}});
  const auto outcome =
      extract_and_swap(tarball(), installed(), Guard::enforce(client_of(corveld), false));
  EXPECT_EQ(outcome.value(), Outcome::Swapped);
  EXPECT_EQ(read_file(installed() / "corveladm").value(), CANDIDATE);
  // The replaced file is kept beside the new one, which is what a rollback needs.
  EXPECT_EQ(read_file(installed() / "corveladm.prev").value(), "old");
}

TEST_F(Swap, AFreshInstallKeepsNoPreviousBuild) {
  // With nothing installed there is nothing to set aside, so the swap succeeds but a later
  // rollback has no file to return to and reports that.
  ASSERT_TRUE(remove_file(installed() / "corveladm"));
  EXPECT_EQ(extract_and_swap(tarball(), installed(), Guard::skip()).value(), Outcome::Swapped);
  EXPECT_FALSE(path_exists(installed() / "corveladm.prev"));
  EXPECT_EQ(rollback(installed()).error().message(),
            fmt::format("no {} to roll back to", installed() / "corveladm.prev"));
}

}  // namespace
}  // namespace corveladm::release
