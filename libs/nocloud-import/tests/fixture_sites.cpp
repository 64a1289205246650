/*
 * Answers HTTPS requests on loopback from the files under tests/fixtures, a path relative to the
 * working directory. The constructor starts the server, builds a client that trusts its authority,
 * and publishes the server's URL in an environment variable, which the destructor removes. That
 * variable belongs to the whole process, so two objects must not overlap. A file's "{MIRROR}"
 * becomes the server's own URL, so links inside a page lead back here.
 */
#include "nocloud-import/tests/fixture_sites.hpp"

#include <cstdlib>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-tls/client.hpp"
#include "corvel-tls/root_store.hpp"

namespace corvel::nocloud::testing {
namespace {

using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;

constexpr const char* MIRROR = "CORVEL_NOCLOUD_TEST_MIRROR";
constexpr std::string_view PREFIX = "/sites";

/// The file that answers a target: see tests/fixtures/README.md.
std::string file_of(std::string_view target) {
  // Examples: "a/?json=1" gives "a/index.json", "a/" gives "a/index.html", and "a/b?x=1" gives
  // "a/b@x=1".
  const auto halves = split_once(target, "?");
  std::string path(halves ? halves->first : target);
  const std::string_view query = halves ? halves->second : "";
  if (path.ends_with('/')) return path + (query == "json=1" ? "index.json" : "index.html");
  if (!query.empty()) return fmt::format("{}@{}", path, query);
  return path;
}

http::Client trusting(const corvel::testing::TestCa& ca) {
  tls::RootStore roots;
  roots.add_pem(ca.pem());
  return http::Client({.tls = tls::client_config(std::move(roots))});
}

}  // namespace

FixtureSites::FixtureSites()
    : server_(
          [this](const ReceivedRequest& request) -> Reply {
            const auto relative = strip_prefix(request.target, PREFIX);
            if (!relative || relative->find("..") != std::string_view::npos) return {.status = 404};
            // Without its leading slash the name stays relative to the fixtures.
            const auto body = read_file(Path("tests/fixtures") / file_of(relative->substr(1)));
            if (!body) return {.status = 404};
            return {.body = replace_all(*body, "{MIRROR}", server_.url(PREFIX))};
          },
          corvel::testing::presenting(ca_.issue())),
      client_(trusting(ca_)) {
  ::setenv(MIRROR, server_.url(PREFIX).c_str(), 1);
}

FixtureSites::~FixtureSites() {
  ::unsetenv(MIRROR);
}

std::vector<std::string> FixtureSites::targets() const {
  std::vector<std::string> targets;
  for (const auto& request : server_.requests()) targets.push_back(request.target);
  return targets;
}

}  // namespace corvel::nocloud::testing
