/*
 * Runs the code that publishes and mirrors release artifacts against local HTTP servers that
 * record what they receive, so the tests can check keys, bodies and order as well as results. A
 * target is opened into a store and its bare prefix, and the store is then handed to the upload,
 * publish or mirror call. Servers given a list of replies hand them out in order, so the number
 * and order of requests in those tests matter. The last tests cover the plain conversions between
 * URLs, file paths and channel bases.
 */
#include "corveladm/release/channel_store.hpp"

#include <gtest/gtest.h>

#include "corvel-base/unicode.hpp"
#include "corvel-crypto/digest.hpp"
#include "corveladm/release/channel_publish.hpp"
#include "corveladm/release/mirror.hpp"
#include "support/http_server.hpp"

namespace corveladm::release {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;

// Fixes the bucket to "corvel-images", which key_of and the expected object URLs rely on; the
// tests vary the endpoint and the prefix.
ChannelStoreTarget target(std::string endpoint, std::string prefix = "channel") {
  return {.s3_endpoint = std::move(endpoint),
          .bucket = "corvel-images",
          .prefix = std::move(prefix),
          .region = "us-east-1",
          .access_key = "AK",
          .secret_key = Secret("SK")};
}

// Hashes known content in the test itself, so an expected digest does not come from the result
// being checked.
std::string sha256(std::string_view bytes) {
  crypto::Hasher hasher(crypto::Algorithm::Sha256);
  hasher.update(bytes);
  return hasher.finish_hex();
}

/// The object's key in a PUT to the bucket.
std::string key_of(const ReceivedRequest& put) {
  // Without a '?', find gives npos and substr keeps the whole target, so a plain PUT and one with
  // a query give the same key.
  const std::string path = put.target.substr(0, put.target.find('?'));
  // The cut goes by length alone and does not check that the path begins with the bucket; substr
  // throws if the path is shorter than that.
  return path.substr(std::string_view("/corvel-images/").size());
}

// Slashes go from both ends, however many there are, while those inside stay: "//a/b//" opens with
// "a/b" and "///" with an empty prefix. The bare prefix is the second half of what open() returns,
// the store the first.
TEST(ChannelStoreTarget, OpensWithTheBarePrefixAndRefusesWhatIsNoEndpoint) {
  for (const auto& [prefix, bare] :
       std::vector<std::pair<std::string, std::string>>{{"/channel/", "channel"},
                                                        {"channel", "channel"},
                                                        {"//a/b//", "a/b"},
                                                        {"///", ""},
                                                        {"", ""}})
    EXPECT_EQ(target("http://10.0.0.20:9000", prefix).open()->second, bare) << prefix;

  // The 35 characters end at the colon after the quoted endpoint. What follows is the parser's own
  // reason, which the test leaves open.
  EXPECT_EQ(target("10.0.0.20:9000").open().error().joined().substr(0, 35),
            "parse S3 endpoint \"10.0.0.20:9000\":");
  // This endpoint does parse as a URL, so the refusal comes from the later step that builds the
  // client, and the message has a different beginning.
  EXPECT_EQ(target("ftp://10.0.0.20/").open().error().joined(),
            "build S3 client: invalid bucket name: unsupported Url scheme");

  // An extra anchor that holds no readable certificate does not keep the target from opening.
  auto anchored = target("https://s3.dc.example/");
  anchored.extra_anchors_pem = "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n";
  EXPECT_TRUE(anchored.open());
}

class Uploads : public ::testing::Test {
 protected:
  // A failed write is reported but does not stop the test, because EXPECT_TRUE goes on and the
  // path is returned either way.
  Path put(const std::string& name, std::string_view bytes) {
    const Path path = dir_.path() / name;
    EXPECT_TRUE(write_atomic(path, bytes));
    return path;
  }

  TempDir dir_ = TempDir::create().value();
  HttpServer s3_{Reply{}};
  // Members are built in the order of declaration, and the store needs the URL of a running
  // server, so this has to stay below s3_.
  blob::BlobStore store_ = target(s3_.url()).open()->first;
};

// The object key and the printed line carry the file name as it is, while the returned URL is
// percent-encoded: "agent 1.tar.gz" becomes "agent%201.tar.gz".
TEST_F(Uploads, AnArtifactGoesUnderItsFileNameWithTheDigestOfWhatWasSent) {
  ::testing::internal::CaptureStdout();
  const auto stored = upload_artifact(store_, "c/stable", put("agent 1.tar.gz", "agent"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "  uploaded c/stable/artifacts/agent 1.tar.gz (5 bytes)\n");
  // ASSERT_TRUE leaves the test on failure, so it comes after the capture has ended; otherwise
  // standard output would stay captured.
  ASSERT_TRUE(stored) << stored.error().joined();
  EXPECT_EQ(stored->sha256, sha256("agent"));
  EXPECT_EQ(stored->size, 5u);
  EXPECT_EQ(stored->url.to_string(), s3_.url("/corvel-images/c/stable/artifacts/agent%201.tar.gz"));
  EXPECT_EQ(s3_.requests().back().body, "agent");
}

TEST_F(Uploads, WhatHasNoNameOrChangesWhileItIsReadIsNotPublished) {
  // An empty path, the root, a path that ends in ".." and a name that is not UTF-8 get the same
  // refusal. The message shows the path in lossy form, so the byte 0xff cannot make the text
  // itself invalid.
  for (const Path& path : {Path(""), Path("/"), Path("a/.."), Path("bad\xff")})
    EXPECT_EQ(upload_artifact(store_, "c", path).error().message(),
              fmt::format("artifact path {} has no filename", from_utf8_lossy(path.native())));

  // The kernel makes this file's content as it is read, and gives it no size: what the digest
  // read is not what the upload sends.
  const auto changing = upload_artifact(store_, "c", "/proc/self/status");
  ASSERT_FALSE(changing);
  EXPECT_NE(changing.error().message().find("changed while it was uploaded"), std::string::npos);
}

// A signature is stored before the file it signs, and the manifest goes last, so a reader who sees
// the new manifest finds its signature and the install script already in place.
TEST_F(Uploads, ChannelFilesGoSignaturesFirstAndTheManifestLast) {
  ASSERT_TRUE(publish_channel_files({"script", "", "manifest", "manifest-sig"}, store_, "c/stable",
                                    "edge"));
  std::vector<std::string> keys;
  for (const auto& request : s3_.requests()) keys.push_back(key_of(request));
  EXPECT_EQ(keys, (std::vector<std::string>{"c/stable/install.sh.minisig", "c/stable/install.sh",
                                            "c/stable/channels/edge.json.minisig",
                                            "c/stable/channels/edge.json"}));
  // The first request is the script's signature, which is empty here. It is still written as an
  // object of length 0 and not left out.
  EXPECT_EQ(s3_.requests()[0].headers.get("content-length"), "0");
}

// The first PUT, the script's signature, succeeds and the second, the script, gets the 403. A
// count of two requests shows that neither the manifest nor its signature was sent, so a failed
// publication leaves the channel's manifest as it was.
TEST(ChannelFiles, TheFirstRefusedWriteEndsThePublication) {
  HttpServer s3({Reply{}, Reply{.status = 403, .body = "denied"}});
  const auto store = target(s3.url()).open()->first;
  const auto failed = publish_channel_files({"s", "s-sig", "m", "m-sig"}, store, "c", "dc");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().joined(),
            fmt::format("upload c/install.sh: S3 PUT {} returned 403: denied",
                        s3.url("/corvel-images/c/install.sh")));
  EXPECT_EQ(s3.requests().size(), 2u);
}

TEST(MirrorRemoteArtifact, CopiesWhatMatchesItsDigestUnderItsPath) {
  HttpServer upstream({Reply{.body = "agent bytes"}});
  HttpServer s3{Reply{}};
  const auto store = target(s3.url()).open()->first;
  // The doubled slash and the query are there to be dropped: the object's path below "artifacts"
  // becomes "dist/agents/agent-1.2.tar.gz".
  const auto source = *http::Url::parse(upstream.url("/dist//agents/agent-1.2.tar.gz?x=1"));

  ::testing::internal::CaptureStdout();
  const auto mirrored =
      mirror_remote_artifact(http::Client(), store, "mirror", source, sha256("agent bytes"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "  mirrored mirror/artifacts/dist/agents/agent-1.2.tar.gz (11 bytes)\n");
  ASSERT_TRUE(mirrored) << mirrored.error().joined();
  EXPECT_EQ(mirrored->size, 11u);
  EXPECT_EQ(s3.requests().back().body, "agent bytes");
}

TEST(MirrorRemoteArtifact, NothingIsUploadedThatDidNotArriveWholeAndMatch) {
  // The replies are used up in order by the calls that reach the server: the 404 by the second
  // mirror call and the wrong body by the third.
  HttpServer upstream({Reply{.status = 404}, Reply{.body = "tampered"}});
  HttpServer s3{Reply{}};
  const auto store = target(s3.url()).open()->first;
  const auto source = *http::Url::parse(upstream.url("/a.tgz"));
  const auto mirror = [&](std::optional<std::string_view> digest) {
    return mirror_remote_artifact(http::Client(), store, "m", source, digest).error().message();
  };

  // An empty digest is refused before anything is downloaded. If this call sent a request, it
  // would take the 404 meant for the next one.
  EXPECT_EQ(mirror(""), fmt::format("{}: the manifest gives no sha256, and an artifact is only "
                                    "mirrored against its digest",
                                    source.to_string()));
  EXPECT_EQ(mirror(sha256("x")), fmt::format("GET {} -> 404 Not Found", source.to_string()));
  // The message repeats the manifest's digest in the case it was given, not folded to lower case.
  const std::string upper = "ABCDEF";
  EXPECT_EQ(mirror(upper), fmt::format("{}: downloaded sha256 {} does not match manifest ABCDEF",
                                       source.to_string(), sha256("tampered")));
  // Two requests for three calls confirm that the empty digest caused no download, and the empty
  // list below that no refused artifact reached the store.
  EXPECT_EQ(upstream.requests().size(), 2u);
  EXPECT_TRUE(s3.requests().empty());

  // A path that ends in a slash names a folder, so there is no file name to store a copy under.
  const auto root = *http::Url::parse(upstream.url("/dist/"));
  EXPECT_EQ(
      mirror_remote_artifact(http::Client(), store, "m", root, std::nullopt).error().message(),
      fmt::format("artifact URL {} has no usable path", root.to_string()));
}

TEST(ChannelPaths, FileUrlsAndUpstreamBases) {
  // The host "localhost" counts as this machine, and "%20" is decoded to a space in the path.
  EXPECT_EQ(
      file_url_path(*http::Url::parse("file://localhost/srv/a%20b/img.zfs.gz"), "zone").value(),
      Path("/srv/a b/img.zfs.gz"));
  // Another host is refused, because a local path could not express it and would point at a file
  // on the wrong machine.
  EXPECT_EQ(
      file_url_path(*http::Url::parse("file://builder/srv/img.zfs.gz"), "zone").error().message(),
      "zone: cannot convert file://builder/srv/img.zfs.gz to a path");
  EXPECT_EQ(file_url_path(*http::Url::parse("https://x.example/img"), "zone").error().message(),
            "zone: expected a file:// URL from --image-dir, got https://x.example/img");

  // The cut is made at the last "/channels/", so an earlier folder of that name stays part of the
  // base.
  EXPECT_EQ(upstream_channel_base("https://up.example/r/channels/x/channels/stable.json").value(),
            "https://up.example/r/channels/x");
  EXPECT_EQ(upstream_channel_base("https://up.example/stable.json").error().message(),
            "channel URL \"https://up.example/stable.json\" has no /channels/ segment");
}

}  // namespace
}  // namespace corveladm::release
