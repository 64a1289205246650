/*
 * Mirrors a signed upstream channel into an object store and checks what gets written, in which
 * order and under which signature. Local HTTP servers play the upstream, the store and the control
 * plane that signs the new manifest, and the tests read back the requests these received. Later
 * tests cover the conditions for publishing at all and the seeding of the upstream URL setting.
 * The functions print to stdout, so several tests capture it around the call.
 */
#include "corveladm/setup/in_cluster_channel.hpp"

#include <map>

#include <gmock/gmock.h>

#include "corvel-channel/types.hpp"
#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/encoding.hpp"
#include "corvel-record/json.hpp"
#include "support/http_server.hpp"
#include "support/minisign.hpp"

namespace corveladm::setup {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;
using corvel::testing::Signer;
using ::testing::HasSubstr;

std::string sha256(std::string_view bytes) {
  crypto::Hasher hasher(crypto::Algorithm::Sha256);
  hasher.update(bytes);
  return hasher.finish_hex();
}

/// An upstream channel "stable": its files by path, served as they are.
class Upstream {
 public:
  // The manifest contains URLs of this object's own server. That works because the member
  // initialisers, which start the server, run before the constructor body.
  explicit Upstream(const Signer& publisher) {
    channel::ChannelManifest manifest{.channel = "stable", .publisher = "release"};
    manifest.images.emplace("base", channel::ImageEntry{.manifest_url = at("/img/base.json"),
                                                        .content_url = at("/img/base.zfs.gz"),
                                                        .sha256 = sha256("zfs"),
                                                        .size_bytes = 3});
    manifest.agents.emplace("corvelagent", channel::AgentEntry{.url = at("/agents/agent.tgz"),
                                                               .sha256 = sha256("agent"),
                                                               .size_bytes = 5});
    // No file is served for this entry and its digest matches nothing, so the mirror succeeds only
    // if it leaves the entry alone.
    manifest.corveladm.emplace("aarch64-apple-darwin",
                               channel::CliEntry{.url = at("/cli/mac.tgz"), .sha256 = "beef"});
    manifest.corveladm.emplace(
        "x86_64-unknown-illumos",
        channel::CliEntry{.url = at("/cli/illumos.tgz"), .sha256 = sha256("cli"), .size_bytes = 3});
    files["/img/base.json"] = "{}";
    files["/img/base.zfs.gz"] = "zfs";
    files["/agents/agent.tgz"] = "agent";
    files["/cli/illumos.tgz"] = "cli";
    // Signed only once the manifest is complete, since the signature covers the exact bytes that
    // are served.
    sign("/channels/stable.json", record::to_json_pretty(manifest), publisher);
    sign("/install.sh", "#!/bin/sh\n", publisher);
  }

  void sign(const std::string& path, std::string body, const Signer& signer) {
    // The body has to be signed before the next line moves it away. It is taken by value, so a
    // caller may pass an entry of `files` itself.
    files[path + ".minisig"] = signer.sign(body);
    files[path] = std::move(body);
  }

  std::string manifest_url() const { return server.url("/channels/stable.json"); }

  // Declared before the server, whose handler reads it, so the map is destroyed only after the
  // server is gone. The handler looks files up on each request, which is how tests can spoil them
  // after construction.
  std::map<std::string, std::string> files;
  HttpServer server{[this](const ReceivedRequest& request) {
    const auto file = files.find(request.target);
    return file == files.end() ? Reply{.status = 404} : Reply{.body = file->second};
  }};

 private:
  // Takes the parsed result without a check, so the path must form a valid URL.
  http::Url at(std::string_view path) const { return *http::Url::parse(server.url(path)); }
};

struct Fixture {
  // Must come before `upstream`, which signs its files with this key while it is being
  // constructed.
  Signer publisher;
  Upstream upstream{publisher};
  // Gives the same default reply to each request; the tests look at what it received.
  HttpServer s3{Reply{}};
  HttpServer admin{Reply{.body = R"({"signature":"dc-signature\n"})"}};

  Result<std::string> mirror() {
    const release::ChannelStoreTarget target{.s3_endpoint = s3.url(),
                                             .bucket = "corvel-images",
                                             .prefix = "channel",
                                             .region = "us-east-1",
                                             .access_key = "AK",
                                             .secret_key = Secret("SK")};
    // The key passed for checking is always the publisher's, so anything signed with another key
    // must be refused.
    return mirror_upstream_channel(Client::new_with_client(admin.url(), http::Client()),
                                   http::Client(), target, upstream.manifest_url(),
                                   publisher.public_key());
  }

  /// What was written to the bucket, by key, in order.
  std::vector<std::pair<std::string, std::string>> objects() const {
    std::vector<std::pair<std::string, std::string>> written;
    for (const auto& put : s3.requests()) {
      // Drops the query and then the bucket and prefix, so "/corvel-images/channel/install.sh?x"
      // becomes "install.sh". This relies on each request to the store starting with that prefix.
      const std::string path = put.target.substr(0, put.target.find('?'));
      written.emplace_back(path.substr(std::string_view("/corvel-images/channel/").size()),
                           put.body);
    }
    return written;
  }
};

TEST(MirrorUpstreamChannel, CopiesEveryArtifactAndPublishesTheManifestResigned) {
  Fixture fixture;
  ::testing::internal::CaptureStdout();
  const auto name = fixture.mirror();
  // The capture ends before the first assertion, so a failed assertion cannot leave stdout
  // captured for the next test.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(name) << name.error().joined();
  EXPECT_EQ(*name, "stable");
  EXPECT_THAT(printed, HasSubstr(fmt::format("Mirrored upstream channel \"stable\" to {}\n",
                                             fixture.s3.url("/corvel-images/channel"))));

  const auto objects = fixture.objects();
  std::vector<std::string> keys;
  for (const auto& [key, body] : objects) keys.push_back(key);
  // The order is part of the contract. Artifacts go first, each signature goes ahead of the file
  // it covers, and the manifest goes last, so a client that can see the new manifest finds
  // everything it refers to already stored. The macOS tool is missing from the list because it is
  // not copied.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"artifacts/img/base.json", "artifacts/img/base.zfs.gz",
                                      "artifacts/agents/agent.tgz", "artifacts/cli/illumos.tgz",
                                      "install.sh.minisig", "install.sh",
                                      "channels/stable.json.minisig", "channels/stable.json"}));
  // The installer keeps the publisher's signature; the manifest carries the data center's.
  EXPECT_EQ(objects[4].second, fixture.upstream.files["/install.sh.minisig"]);
  EXPECT_EQ(objects[6].second, "dc-signature\n");

  const auto published = channel::parse_channel(objects[7].second);
  ASSERT_TRUE(published);
  const auto stored = [&](std::string_view key) {
    return fixture.s3.url(fmt::format("/corvel-images/channel/artifacts/{}", key));
  };
  // The mirrored entries point into the store, under "artifacts/" plus their upstream path. The
  // macOS entry keeps its upstream URL, since no copy of it exists here.
  const auto& image = published->images.at("base");
  EXPECT_EQ(image.manifest_url.to_string(), stored("img/base.json"));
  EXPECT_EQ(image.content_url.to_string(), stored("img/base.zfs.gz"));
  EXPECT_EQ(published->agents.at("corvelagent").url.to_string(), stored("agents/agent.tgz"));
  EXPECT_EQ(published->agents.at("corvelagent").size_bytes, 5u);
  EXPECT_EQ(published->corveladm.at("x86_64-unknown-illumos").url.to_string(),
            stored("cli/illumos.tgz"));
  EXPECT_EQ(published->corveladm.at("aarch64-apple-darwin").url.to_string(),
            fixture.upstream.server.url("/cli/mac.tgz"));

  // What the control plane signed is what was published.
  const auto sign = fixture.admin.requests().at(0);
  EXPECT_EQ(sign.target, "/v1/system/channel/sign");
  EXPECT_THAT(sign.body, HasSubstr(crypto::base64_encode(objects[7].second)));
}

TEST(MirrorUpstreamChannel, WritesNoChannelFileUnlessEverythingChecksOut) {
  struct Case {
    std::function<void(Fixture&)> spoil;
    std::string said;
  };
  // A key that belongs to no fixture, used to make signatures that are well formed but come from
  // the wrong signer.
  const Signer stranger;
  // Each case breaks one thing: content that does not match its digest, a file that now gives 404,
  // the unchanged manifest signed by the wrong key, an installer signed by the wrong key, and a
  // correctly signed manifest that is not a channel. The last one passes the signature check and
  // so has to be stopped by parsing.
  const Case cases[] = {
      {[](Fixture& f) { f.upstream.files["/img/base.zfs.gz"] = "tampered"; },
       "mirror image base content: "},
      {[](Fixture& f) { f.upstream.files.erase("/agents/agent.tgz"); },
       "mirror agent corvelagent: GET "},
      {[&](Fixture& f) {
         f.upstream.sign("/channels/stable.json", f.upstream.files["/channels/stable.json"],
                         stranger);
       },
       "upstream channel signature did NOT verify against publisher pubkey: "},
      {[&](Fixture& f) { f.upstream.sign("/install.sh", "#!/bin/sh\nrm -rf /\n", stranger); },
       "upstream install.sh signature did NOT verify against publisher pubkey: "},
      {[&](Fixture& f) { f.upstream.sign("/channels/stable.json", "[]", f.publisher); },
       "parse upstream channel manifest: "},
  };
  for (const auto& [spoil, said] : cases) {
    // A new fixture for each case keeps one spoiled file, or one case's uploads, from affecting
    // the next.
    Fixture fixture;
    spoil(fixture);
    ::testing::internal::CaptureStdout();
    const auto name = fixture.mirror();
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(name) << said;
    EXPECT_THAT(name.error().joined(), HasSubstr(said));
    // Some artifacts may already have been stored when the failure comes, and that is accepted.
    // What must not appear is a manifest, an installer or a signature for either.
    for (const auto& [key, body] : fixture.objects()) {
      EXPECT_FALSE(key.starts_with("channels/") || key.starts_with("install.sh")) << said;
    }
    // The control plane must not be asked to sign anything for a mirror that failed.
    EXPECT_TRUE(fixture.admin.requests().empty()) << said;
  }
}

TEST(PublishInClusterChannel, NeedsTheObjectStoreBeforeAnySession) {
  Plan plan;
  plan.dorvad_ips = {"10.0.0.9"};
  // Stays false only if the session callback is never called; the callback would fail anyway, but
  // with a different message.
  bool resolved = false;
  const auto published = publish_in_cluster_channel(
      plan,
      [&]() -> Result<Session> {
        resolved = true;
        return fail("no session");
      },
      nullptr);
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().message(),
            "channel publish needs the registered dorvad cluster's S3 surface");
  EXPECT_FALSE(resolved);

  // The cluster name was the one thing lacking. With it, the target is http on the dorvad address,
  // and the override pins that same address.
  plan.dorva_cluster_name = "dorva1";
  const auto target = in_cluster_channel_target(plan, nullptr);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->s3_endpoint, "http://10.0.0.9:7443");
  EXPECT_EQ(target->prefix, "channel");
  ASSERT_TRUE(target->resolve_override);
  EXPECT_EQ(target->resolve_override->first, "10.0.0.9");
}

// Null, an empty string, a string of blanks and the number 7 all count as no URL and are replaced.
// A different URL that is already stored is kept, so an operator's own choice survives.
TEST(EnsureChannelUpstreamConfig, SeedsOnlyWhereNoUrlIsStored) {
  const std::string url = "https://releases.example/channels/stable.json";
  const struct {
    std::string stored;
    bool seeded;
  } cases[] = {
      {"null", true},
      {R"("")", true},
      {R"(" \t")", true},
      {"7", true},
      {R"("https://mirror.example/channels/edge.json")", false},
  };
  for (const auto& [stored, seeded] : cases) {
    // `stored` goes into the reply as raw JSON, which is why the string cases carry their own
    // quotes. The first reply answers the read and the second answers the write, if there is one.
    HttpServer server(
        {Reply{.body = fmt::format(R"({{"key":"channel.upstream_url","value":{},"default":null,)"
                                   R"("description":"","restart_required":false}})",
                                   stored)},
         Reply{.body = R"({"key":"channel.upstream_url","value":"x","default":null,)"
                       R"("description":"","restart_required":false})"}});
    ::testing::internal::CaptureStdout();
    const auto done =
        ensure_channel_upstream_config(Client::new_with_client(server.url(), http::Client()), url);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done) << stored << ": " << done.error().joined();
    const auto requests = server.requests();
    // Seeding takes a read and then a PUT; otherwise the read is the only request and nothing is
    // printed.
    ASSERT_EQ(requests.size(), seeded ? 2u : 1u) << stored;
    EXPECT_EQ(requests[0].target, "/v1/system/config/channel.upstream_url");
    if (!seeded) {
      EXPECT_EQ(printed, "") << stored;
      continue;
    }
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].body, fmt::format(R"({{"value":"{}"}})", url));
    EXPECT_EQ(printed, fmt::format("  seeded channel.upstream_url = {}\n", url));
  }

  // A failed read is reported as an error and not taken for a missing value, which would look like
  // a reason to seed.
  HttpServer down({Reply{.status = 500, .body = R"({"message":"down","request_id":"r"})"}});
  const auto failed =
      ensure_channel_upstream_config(Client::new_with_client(down.url(), http::Client()), url);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "read config key channel.upstream_url");
}

}  // namespace
}  // namespace corveladm::setup
