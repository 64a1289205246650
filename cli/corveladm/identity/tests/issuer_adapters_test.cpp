/*
 * Tests the two HTTP adapters against local servers. Name plays an issuer whose discovery document
 * and key set each case chooses, and HttpNameServed must accept or refuse it. DuzazadovAdmin talks
 * to a server with a fixed list of replies, and the recorded requests show what it sent.
 */
#include "corveladm/identity/issuer_adapters.hpp"

#include <gtest/gtest.h>

#include "corvel-tls/client.hpp"
#include "support/http_server.hpp"

namespace corveladm {
namespace {

using corvel::testing::HttpServer;
using corvel::testing::ReceivedRequest;
using corvel::testing::Reply;

const Uuid REALM = *Uuid::parse("00000000-0000-4000-8000-000000000000");
const std::string REALM_PATH = "/realms/00000000-0000-4000-8000-000000000000";

/// A name that answers discovery with `jwks_uri` (relative to itself when it begins with "/")
/// and `keys` as its key set.
struct Name {
  std::string jwks_uri;
  std::string keys = R"({"keys": [{"kty": "OKP"}]})";
  // Declared last and so destroyed first, while the strings its handler reads still exist.
  std::unique_ptr<HttpServer> server;

  Name(std::string uri, std::string set = R"({"keys": [{"kty": "OKP"}]})")
      : jwks_uri(std::move(uri)), keys(std::move(set)) {
    // The handler captures `this`, so a Name must stay where it was built. It calls server->url
    // only when a request comes in, by which time the assignment is done.
    server = std::make_unique<HttpServer>([this](const ReceivedRequest& request) {
      if (request.target.ends_with("/.well-known/openid-configuration")) {
        // "/realms/x/jwks" becomes an address on this very server; anything else is published as
        // given.
        const std::string uri = jwks_uri.starts_with("/") ? server->url(jwks_uri) : jwks_uri;
        std::string document = R"({"jwks_uri": ")" + uri + R"(")";
        // Filler that gives the document its other fields; jwks_uri is the value the cases vary.
        for (const auto* text : {"authorization_endpoint", "device_authorization_endpoint",
                                 "issuer", "token_endpoint", "userinfo_endpoint"})
          document += fmt::format(R"(, "{}": "x")", text);
        for (const auto* list :
             {"code_challenge_methods_supported", "grant_types_supported",
              "id_token_signing_alg_values_supported", "response_types_supported",
              "scopes_supported", "subject_types_supported",
              "token_endpoint_auth_methods_supported"})
          document += fmt::format(R"(, "{}": [])", list);
        return Reply{.body = document + "}"};
      }
      // Any other path answers with the key set, so a case need not say where the keys are
      // fetched.
      return Reply{.body = keys};
    });
  }

  // The default issuer matches the second accepted case below, whose key address is this URL plus
  // "/jwks".
  Result<> prove(std::string_view current = "https://old.example/realms/x") {
    HttpNameServed served(tls::build_http_client());
    return served.prove_serving(server->url(), REALM, current);
  }
};

TEST(HttpNameServed, TheNewNameMustPublishThisRealmsKeys) {
  EXPECT_TRUE(Name(REALM_PATH + "/jwks").prove());
  // The realm's current issuer is the other place its keys may be.
  EXPECT_TRUE(Name("https://old.example/realms/x/jwks").prove());

  const auto elsewhere = Name("https://other-provider.example/keys").prove();
  ASSERT_FALSE(elsewhere);
  EXPECT_NE(elsewhere.error().message().find(
                "publishes its keys at \"https://other-provider.example/keys\", which is neither "
                "this realm's current issuer nor"),
            std::string::npos);

  // An empty list and a value that is no list at all must both count as no keys.
  for (const auto set : {R"({"keys": []})", R"({"keys": {}})"}) {
    const auto none = Name(REALM_PATH + "/jwks", set).prove();
    ASSERT_FALSE(none) << set;
    EXPECT_NE(none.error().message().find("answers with no keys"), std::string::npos);
  }
}

TEST(HttpNameServed, ANameThatDoesNotAnswer) {
  const HttpServer down({Reply{.status = 503, .body = R"({"message": "m", "request_id": "r"})"}});
  HttpNameServed served(tls::build_http_client());
  const auto proof = served.prove_serving(down.url(), REALM, "https://old.example");
  ASSERT_FALSE(proof);
  // rfind with position 0 can match only at the start, so the message has to begin with the
  // server's URL.
  EXPECT_EQ(proof.error().message().rfind(down.url() + " does not serve realm", 0), 0u);
}

TEST(DuzazadovAdmin, RenameSendsTheGraceFirstAndOnlyWhenGiven) {
  const std::string view =
      R"({"created_at": "c", "description": "d", "id": "00000000-0000-4000-8000-000000000000",)"
      R"( "issuer_url": "https://new.example/realms/00000000-0000-4000-8000-000000000000",)"
      R"( "name": "system", "scope": {"kind": "system"}})";
  // One reply for each rename below, in order. The third has no realm in it, which makes that call
  // fail.
  const HttpServer server({Reply{.body = view}, Reply{.body = view}, Reply{.status = 204}});
  DuzazadovAdmin admin(identity::Client::new_with_client(server.url(), tls::build_http_client()));
  ASSERT_TRUE(admin.rename(REALM, "https://new.example", 0));
  ASSERT_TRUE(admin.rename(REALM, "https://new.example", std::nullopt));
  const auto refused = admin.rename(REALM, "https://a\"b", 5);
  ASSERT_FALSE(refused);
  // The quote in the base must come out escaped, so that the message shows where the value ends.
  EXPECT_EQ(refused.error().message().rfind(
                "rename realm 00000000-0000-4000-8000-000000000000 to \"https://a\\\"b\": ", 0),
            0u);

  const auto requests = server.requests();
  // Three requests mean that the failing rename reached the server too and was not refused
  // beforehand.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1" + REALM_PATH + "/issuer");
  // A grace of 0 is sent as 0, while nullopt leaves the key out altogether; treating 0 as "not
  // given" would lose that difference.
  EXPECT_EQ(requests[0].body, R"({"grace_secs":0,"issuer_url":"https://new.example"})");
  EXPECT_EQ(requests[1].body, R"({"issuer_url":"https://new.example"})");
}

}  // namespace
}  // namespace corveladm
