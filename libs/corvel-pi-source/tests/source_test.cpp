/*
 * Runs resolve against a local HTTP server that holds a fixed map from request targets to bodies.
 * The cases cover a full release found through its pointer, a release with a platform tarball
 * alone, and the error text for each way of failing. As a target missing from the map gets a 404,
 * a wrongly built URL shows up as a failed request.
 */
#include "corvel-pi-source/source.hpp"

#include <map>

#include <gmock/gmock.h>

#include "corvel-base/text.hpp"
#include "support/http_server.hpp"

namespace corvel::pi {
namespace {

using ::testing::HasSubstr;
using Files = std::map<std::string, std::string>;

testing::HttpServer serving(Files files) {
  // The handler keeps its own copy of the map, because the parameter is gone once this function
  // returns.
  return testing::HttpServer([files](const testing::ReceivedRequest& request) -> testing::Reply {
    if (!files.contains(request.target)) return {.status = 404};
    return {.body = files.at(request.target)};
  });
}

std::string listing(const std::vector<std::string>& names) {
  return join(names, "\n", [](const std::string& name) {
    return R"({"type": "object", "name": ")" + name + "\"}";
  });
}

TEST(PiSource, FollowsThePointerToTarballsAndDigests) {
  const std::string stamp = "20250102T030405Z";
  const auto dir = "/builds/platform/release-20250102-" + stamp + "/platform/";
  const auto platform = "platform-release-" + stamp + ".tgz";
  const auto boot = "boot-" + stamp + ".tgz";
  // The listing mixes in a line that is not JSON, an empty array, a numeric name and a directory,
  // all of which must be passed over. In the sums file, the first platform line has a malformed
  // digest and the second has a name that differs by its asterisk. The third one matches, by the
  // last component of its path.
  const auto server = serving({
      {"/Vesprix/latest", "/some/path/" + stamp + "/\n"},
      {dir,
       "not json\n[]\n"
       R"({"type": "object", "name": 7})"
       "\n"
       R"({"type": "directory", "name": "boot-x-)" +
           stamp + ".tgz\"}\n" + listing({platform, "platform-older.tgz", boot, "sha256sums.txt"})},
      {dir + "sha256sums.txt", fmt::format("short {0}\n{2} *{0}\n{3}  ./a/{0}\r\n{2} {1} extra\n",
                                           platform, boot, repeat("b", 64), repeat("A", 64))},
  });

  // The base URL ends in three slashes, yet the URLs expected below have none doubled.
  const auto image = resolve(http::Client(), PiSource::Vesprix, server.url("///"), LATEST);
  EXPECT_EQ(image->stamp, stamp);
  EXPECT_EQ(image->platform_url, server.url(dir + platform));
  // The sums file has this digest as 64 capital letters, so this also checks the change to lower
  // case.
  EXPECT_EQ(image->platform_sha256, repeat("a", 64));
  EXPECT_EQ(image->boot_url, server.url(dir + boot));
  EXPECT_EQ(image->boot_sha256, repeat("b", 64));
}

TEST(PiSource, NeedsNeitherLoaderNorSums) {
  // The listing names neither a boot tarball nor a sums file, so no request for sums is made and
  // three fields stay empty.
  const auto server =
      serving({{"/vnext-latest", "S"}, {"/S/vudideda-duzoz/", listing({"platform-S.tgz"})}});

  const auto image = resolve(http::Client(), PiSource::VudidedaDuzoz, server.url(), LATEST);
  EXPECT_EQ(image->platform_url, server.url("/S/vudideda-duzoz/platform-S.tgz"));
  EXPECT_FALSE(image->platform_sha256 || image->boot_url || image->boot_sha256);
}

TEST(PiSource, SaysWhyARequestDoesNotResolve) {
  // Each directory fails at a different step: A has no platform tarball, B has two, C has two boot
  // tarballs, and D lists a sums file that is not served.
  const auto server = serving({
      {"/vnext-latest", "/a/..\n"},
      {"/A/vudideda-duzoz/", listing({"boot-A.tgz"})},
      {"/B/vudideda-duzoz/", listing({"platform-a-B.tgz", "platform-b-B.tgz"})},
      {"/C/vudideda-duzoz/", listing({"platform-C.tgz", "boot-no C.tgz", "boot-C.tgz"})},
      {"/D/vudideda-duzoz/", listing({"platform-D.tgz", "sha256sums.txt"})},
  });
  // "Latest" differs from LATEST in case, so it is taken as a stamp. It passes the stamp check and
  // fails when its directory is requested.
  const std::pair<std::string, std::string> cases[] = {
      {"latest", R"(/vnext-latest carried "/a/..\n")"},
      {"a/b", R"("a/b" is not a valid PI stamp)"},
      {"a..b", "not a valid PI stamp"},
      {"-a", "not a valid PI stamp"},
      {repeat("a", 65), "not a valid PI stamp"},
      {"Latest", "/Latest/vudideda-duzoz/: HTTP status client error (404"},
      {"A", "/A/vudideda-duzoz: no platform-*A.tgz in the listing"},
      {"B", "ambiguous platform-*B.tgz: platform-a-B.tgz, platform-b-B.tgz"},
      {"C", "resolving the boot tarball under"},
      {"D", "/sha256sums.txt: HTTP status client error (404"},
  };
  for (const auto& [stamp, expected] : cases) {
    const auto image = resolve(http::Client(), PiSource::VudidedaDuzoz, server.url(), stamp);
    EXPECT_THAT(image.error().joined(), HasSubstr(expected));
  }

  // Seven characters pass the general stamp check but are one short of a release date, so this
  // fails before any request is sent.
  EXPECT_THAT(resolve(http::Client(), PiSource::Vesprix, server.url(), "2025010").error().joined(),
              HasSubstr("its first 8 characters name the release"));
}

}  // namespace
}  // namespace corvel::pi
