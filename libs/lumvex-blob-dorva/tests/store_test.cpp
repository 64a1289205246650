/*
 * Checks the blob store against a local HTTP server and against botocore, whose presigned URLs
 * have to equal the store's character for character. A manual clock holds the store at one moment,
 * because the time is part of each signature. Other tests cover how keys become URLs, which keys
 * are refused before anything is sent, how the bucket is opened for reading, and what errors
 * reveal.
 */
#include "lumvex-blob-dorva/store.hpp"

#include <gmock/gmock.h>

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"
#include "support/http_server.hpp"

namespace corvel::blob {
namespace {

using ::testing::HasSubstr;
using testing::HttpServer;
using ::testing::Not;
using testing::Reply;
using ::testing::StartsWith;

const ManualClock CLOCK(*Time::parse("2026-01-02T03:04:05Z"));
const auto IMAGE = *Uuid::parse("0E7B3C1A-5D2F-4B6E-9A10-7C4D8E2F1B3A");

Result<BlobStore> store_at(std::string_view endpoint) {
  return BlobStore::new_with_client(*http::Url::parse(endpoint), "dc-1", "images", "AK+1",
                                    "se/cret", http::Client(), CLOCK);
}

/// `wanted` holds an operation, a lifetime and a key for each URL.
std::vector<std::string> botocore_urls(const std::string& endpoint,
                                       std::vector<std::string> wanted) {
  // The script's path is relative, so the tests must run from the directory that holds `tests`.
  // The endpoint comes before the triples, and the script prints one URL a line.
  wanted.insert(wanted.begin(), {"/usr/bin/python3", "tests/botocore_urls.py", endpoint});
  const auto run = *run_process({.argv = wanted, .timeout = 60s});
  EXPECT_TRUE(run.status.success()) << run.err;

  const auto urls = lines(run.out);
  return {urls.begin(), urls.end()};
}

TEST(BlobStore, SignsUploadsAsBotocoreDoes) {
  // The single scripted reply answers every upload in the loop.
  const HttpServer server({Reply{}});
  const auto store = *store_at(server.url());

  std::vector<std::string> wanted, sent;
  // The keys probe the escaping: `%25` must be escaped again, the empty segment in `a//b/` must
  // survive, and `..a` and `b..` contain dots without being a `..` segment.
  for (const std::string key :
       {"channels/stable.json", "a b+c", "ü/日本語", "a//b/", "100%25 ?x=1&y#z", "~!$'()*,;:@[]",
        "back\\slash\t\"<>^`{|}", "..a/b../%2e%2e"}) {
    ASSERT_TRUE(store.put_body(key, "content")) << key;
    sent.push_back(server.url(server.requests().back().target));
    // The store signs its own requests for 900 seconds, so botocore is asked for the same
    // lifetime.
    wanted.insert(wanted.end(), {"put_object", "900", key});
  }
  EXPECT_EQ(sent, botocore_urls(server.url(), wanted));
}

TEST(BlobStore, SignsImageUrlsAsBotocoreDoes) {
  const std::string endpoint = "https://s3.dc.example/";
  const auto store = *store_at(endpoint);
  const auto key = BlobStore::key_for(IMAGE);

  // A lifetime of 61.5 seconds is signed as 61, because fractions are dropped.
  const std::vector ours{store.presign_put(IMAGE).to_string(),
                         store.presign_get_ttl(IMAGE, 61'500ms).to_string()};
  EXPECT_EQ(ours, botocore_urls(endpoint, {"put_object", "3600", key, "get_object", "61", key}));
  EXPECT_EQ(unsigned_(store.presign_put(IMAGE)), store.url_for(IMAGE));
}

TEST(Presigner, SignsAQueryOfTheUrlAsBotocoreDoes) {
  const Presigner presigner{"dc-1", "AK+1", Secret("se/cret")};
  // The URL already has a query, which must be signed along with the added parameters, and its
  // host is a bracketed IPv6 address with a port, which must be signed in that form.
  const auto url = *http::Url::parse("http://[::1]:9000/images?publicAccessBlock=");
  EXPECT_EQ(
      std::vector{presigner.presign(http::Method::Delete, url, CLOCK.now(), 900s).to_string()},
      botocore_urls(url.origin(), {"delete_public_access_block", "900", ""}));
}

TEST(BlobStore, AddressesTheBucketByPath) {
  // The bucket replaces `b`, which has no slash after it; in the next line `a/` has one and stays.
  // Plain URLs keep the space in a key and lose its leading slashes.
  EXPECT_EQ(store_at("http://s3/a/b")->url_prefix(), "http://s3/a/images/");
  EXPECT_EQ(store_at("http://s3/a/")->url_for_key("//x y"), "http://s3/a/images/x y");
  EXPECT_EQ(store_at("http://s3")->url_for(IMAGE),
            "http://s3/images/0e7b3c1a-5d2f-4b6e-9a10-7c4d8e2f1b3a/file");

  // A scheme that is not HTTP is found while the bucket's URL is built, so it is reported under
  // the bucket's kind.
  EXPECT_EQ(store_at("ftp://s3").error().message(), "invalid bucket name: unsupported Url scheme");
  EXPECT_THAT(store_at("mailto:s3").error().message(), HasSubstr("Url is missing the `host`"));
}

TEST(BlobStore, SignsNothingForAPlaceOutsideTheBucket) {
  const HttpServer server({Reply{}});
  const auto store = *store_at(server.url());
  // The first two begin with a slash and the next three have a `..` segment, even where `a/..`
  // would stay at the bucket. The last two resolve to the bucket itself.
  for (const auto* key : {"/other/x", "//host/x", "../other/x", "a/../../x", "a/..", "", "./"}) {
    EXPECT_THAT(store.put_body(key, "content").error().message(), StartsWith("invalid object key"));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(BlobStore, OpensTheBucketForReading) {
  // The replies are used in order. The 404 answers the first DELETE and counts as done, the 204
  // accepts the policy, and the 403 stops the second call at its DELETE, so no fourth request
  // follows.
  const HttpServer server({{.status = 404}, {.status = 204}, {.status = 403, .body = "denied"}});
  const auto store = *store_at(server.url());
  ASSERT_TRUE(store.ensure_public_read());
  EXPECT_EQ(store.ensure_public_read().error().message(),
            "S3 DELETE " + server.url("/images/") + " returned 403: denied");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3);
  EXPECT_THAT(requests[0].method + requests[0].target,
              StartsWith("DELETE/images/?publicAccessBlock=&X-Amz-"));
  EXPECT_THAT(requests[1].method + requests[1].target, StartsWith("PUT/images/?policy=&X-Amz-"));
  EXPECT_FALSE(requests[1].headers.contains("Content-Type"));
  EXPECT_EQ(requests[1].body,
            R"({"Version":"2012-10-17","Statement":[{"Sid":"PublicRead","Effect":"Allow",)"
            R"("Principal":"*","Action":"s3:GetObject","Resource":"arn:aws:s3:::images/*"}]})");
}

TEST(BlobStore, UploadsFilesAndKeepsSignaturesOutOfItsErrors) {
  const auto folder = *TempDir::create();
  const auto file = folder.path() / "image";
  // At 300,000 bytes the file needs at least 74 reads of 4096, so the upload and its digest are
  // put together from many pieces.
  const auto content = repeat("0123456789", 30'000);
  ASSERT_TRUE(write_atomic(file, content));

  // The single `x` shifts the two-byte characters so that the limit of 512 bytes falls inside one,
  // which is why 511 bytes are expected below.
  const auto complaint = "x" + repeat("é", 3000);
  const Reply refused{.status = 403, .body = complaint};
  // Two uploads succeed, two are refused, and the fifth gets an answer that is not HTTP. The last
  // call below fails on a missing file before it sends anything.
  const HttpServer server({{}, {}, refused, refused, {.raw = "nonsense"}});
  const auto store = *store_at(server.url());
  const auto upload_url = store.presign_put(IMAGE).to_string();

  ASSERT_TRUE(store.put_file("k", file));
  // Comparing inside `EXPECT_TRUE` keeps a mismatch from printing both large bodies.
  EXPECT_TRUE(server.requests()[0].body == content);
  EXPECT_FALSE(server.requests()[0].headers.contains("Authorization"));

  // What was sent, as it was read while it was sent.
  const crypto::ContentDigest sent{crypto::sha256_hex(content), content.size()};
  EXPECT_EQ(*put_file_presigned(http::Client(), upload_url, file), sent);

  // A refusal quotes no more than a few hundred bytes, cut between characters.
  EXPECT_EQ(store.put_file("k", file).error().message(),
            "S3 PUT " + server.url("/images/k") + " returned 403: " + complaint.substr(0, 511));
  EXPECT_EQ(put_file_presigned(http::Client(), upload_url, file).error().message(),
            "S3 PUT " + store.url_for(IMAGE) + " returned 403: " + complaint.substr(0, 511));

  // The joined text includes the causes, where the transport may name the URL, so the check for
  // signature parameters covers the whole chain.
  const auto broken = put_file_presigned(http::Client(), upload_url, file).error().joined();
  EXPECT_THAT(broken, StartsWith("http: "));
  EXPECT_THAT(broken, HasSubstr(store.url_for(IMAGE))) << "the store is named";
  EXPECT_THAT(broken, Not(HasSubstr("X-Amz")));
  EXPECT_THAT(store.put_file("k", folder.path() / "none").error().message(), StartsWith("io: "));
}

}  // namespace
}  // namespace corvel::blob
