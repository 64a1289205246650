/*
 * Checks how upstream bases, documents and blobs are accepted or refused, and how scope words and
 * owner flags are read. Most expectations compare error texts, whole or by their beginning, so
 * rewording a message breaks tests here. The HTTP tests run against a local server that gives its
 * listed replies in order, one to a request, so the requests of a test must keep the order of that
 * list.
 */
#include "corveladm/commands/images/upstream.hpp"

#include <gtest/gtest.h>

#include "corvel-base/text.hpp"
#include "corvel-crypto/digest.hpp"
#include "corveladm/commands/images/catalogue.hpp"
#include "support/http_server.hpp"

namespace corveladm::commands {
namespace {

using corvel::testing::HttpServer;

// Digest of the four bytes `blob`, hence the streamed size of 4 in the cases below.
const auto SHA1 = crypto::digest_hex(crypto::Algorithm::Sha1, "blob");

// The third case is wrong in both size and digest and expects the size message, which fixes the
// order of the two checks. The last two show that an extra digit or a leading space is not
// forgiven.
TEST(Upstream, VerifiesTheSizeBeforeTheSha1) {
  const struct {
    uint64_t manifest_size;
    std::string manifest_sha1;
    uint64_t streamed;
    std::string error;
  } cases[] = {
      {4, SHA1, 4, ""},
      {4, ascii_upper(SHA1), 4, ""},
      {5, "other", 4, "blob size mismatch: manifest says 5 bytes, streamed 4"},
      {4, SHA1 + "0", 4, "blob sha1 mismatch: manifest says " + SHA1 + "0, streamed " + SHA1},
      {4, " " + SHA1, 4, "blob sha1 mismatch"},
  };
  for (const auto& [size, sha1, streamed, error] : cases) {
    const auto verified = verify_blob_against_manifest(size, sha1, streamed, SHA1);
    EXPECT_EQ(verified ? "" : verified.error().message().substr(0, error.size()), error) << sha1;
  }
}

TEST(Upstream, TakesOnlyAnHttpsBase) {
  EXPECT_EQ(*resolve_lumvex_base("https://images.example///"), "https://images.example");
  // The scheme is matched case-sensitively, and `/` is stripped to an empty base before it is
  // refused.
  for (const std::string refused : {"http://images.example", "HTTPS://images.example", "/", ""}) {
    EXPECT_NE(resolve_lumvex_base(refused).error().message().find("must be https://"),
              std::string::npos)
        << refused;
  }
  // The first 41 characters end just after `ftp:`, so the way the newline is quoted is left out of
  // the comparison.
  EXPECT_EQ(resolve_lumvex_base("ftp://a\n").error().message().substr(0, 41),
            R"(LUMVEX source must be https:// (got "ftp:)");
}

TEST(Upstream, StreamsBothDigestsInOnePass) {
  const std::string blob(300'000, 'x');
  const HttpServer server({{.body = blob}, {.status = 500}});

  const auto whole = *lumvex_stream_digests(server.url("/file"), blob.size());
  EXPECT_EQ(whole.sha256, crypto::sha256_hex(blob));
  EXPECT_EQ(whole.sha1, crypto::digest_hex(crypto::Algorithm::Sha1, blob));
  EXPECT_EQ(whole.size, blob.size());

  // The second reply fails on its status, before the expected size of 1 matters.
  EXPECT_EQ(lumvex_stream_digests(server.url("/file"), 1).error().message(),
            fmt::format("GET {} -> 500 Internal Server Error", server.url("/file")));
}

TEST(Upstream, FetchesWholeBodiesOfSuccessesOnly) {
  const HttpServer server({{.status = 204}, {.status = 404, .body = "gone"}});
  EXPECT_EQ(*fetch_bytes(http::Client(), server.url("/a")), "");
  EXPECT_EQ(fetch_bytes(http::Client(), server.url("/a")).error().message(),
            fmt::format("GET {} -> 404 Not Found", server.url("/a")));
}

TEST(ImageCatalogue, ReadsScopeWordsAndOwnerFlags) {
  EXPECT_EQ(*parse_image_scope("Tenant"), admin::ImageScopeSelector::Tenant);
  EXPECT_EQ(*parse_image_scope("user"), admin::ImageScopeSelector::User);
  // A capital first letter passes above, but full capitals and a leading space do not.
  for (const std::string refused : {"TENANT", " tenant", ""}) {
    EXPECT_EQ(parse_image_scope(refused).error().message(),
              fmt::format("unknown scope \"{}\"; expected one of: public, silo, tenant, project, "
                          "user",
                          refused));
  }

  const auto id = Uuid::random();
  EXPECT_TRUE(owner_target_from_flags(true, {}, {})->is<admin::ImageOwnerTarget::Global>());
  EXPECT_EQ(
      owner_target_from_flags(false, {}, id)->get_if<admin::ImageOwnerTarget::Tenant>()->tenant_id,
      id);
  // No owner at all, global with a silo, and a silo with a tenant: too few and too many get the
  // same message.
  for (const auto& [global, silo, tenant] :
       {std::tuple{false, std::optional<Uuid>{}, std::optional<Uuid>{}},
        {true, id, std::nullopt},
        {false, id, id}}) {
    EXPECT_EQ(owner_target_from_flags(global, silo, tenant).error().message(),
              "exactly one of --global, --silo <silo>, --tenant <tenant> is required");
  }
}

}  // namespace
}  // namespace corveladm::commands
