// tests/api holds the client to its description. These are the promises that rest on what the
// description itself says, and the hand-written parts.
#include <gtest/gtest.h>

#include "corvel-client-core/parse_enum.hpp"
#include "corvel-record/debug.hpp"
#include "corvel-record/json.hpp"
#include "duzazadov-client/clients.hpp"
#include "duzazadov-client/error_code.hpp"
#include "duzazadov-client/oauth_refusal.hpp"
#include "duzazadov-client/realms.hpp"
#include "duzazadov-client/types/pages.hpp"
#include "duzazadov-client/users.hpp"
#include "support/http_server.hpp"

namespace corvel::identity {
namespace {

using record::to_debug;
using record::to_json;

// `send` must notice what is missing before it connects. The messages tell the two apart, since a
// failed connection would not begin with "Invalid Request".
TEST(IdentityClient, RefusesAnIncompleteRequestBeforeSendingIt) {
  const auto client = Client::create("http://127.0.0.1:1");
  const Uuid id;
  // Each case sets a little more or other parts of the request, and the message names the part
  // that is still missing: a path parameter, a field of the body, or the body as a whole.
  const std::pair<Error, std::string> cases[] = {
      {client.realm_issuer_rename().send().error(), "realm was not initialized"},
      {client.realm_issuer_rename().realm(id).send().error(), "no value supplied for issuer_url"},
      {client.user_mfa_reset().realm(id).user_id(id).send().error(),
       "factor_id was not initialized"},
      {client.client_secret_verify().realm(id).id(id).send().error(), "body was not initialized"},
  };
  for (const auto& [error, reason] : cases) {
    EXPECT_EQ(error.message(), "Invalid Request: " + reason);
  }
}

TEST(IdentityClient, KnowsARefusalByItsExactCode) {
  // The codes are raw JSON, quotes included, so that null can stand in the same place. A code that
  // differs only in its first capital is unknown.
  const std::pair<std::string, std::optional<AdminErrorCode>> cases[] = {
      {R"("silo_realm_not_found")", AdminErrorCode::SiloRealmNotFound},
      {R"("Silo_realm_not_found")", {}},
      {R"("password_refused")", {}},
      {"null", {}},
  };
  for (const auto& [code, known] : cases) {
    testing::HttpServer server(
        {{.status = 404, .body = R"({"message":"m","request_id":"r","error_code":)" + code + "}"}});
    const auto realm = Client::create(server.url()).silo_realm_view().silo_id({}).send();
    // The added context wraps the refusal, so the code must be found further down the error's
    // chain.
    EXPECT_EQ(admin_error_code(realm.error().context("read the realm")), known) << code;
  }
}

TEST(IdentityRecords, BodiesSayOnlyWhatWasAsked) {
  EXPECT_EQ(to_json(CreateClientRequest{.kind = ClientKindInput::Cli{}}),
            R"({"kind":{"type":"cli"}})");
  EXPECT_EQ(to_json(PatchClientRequest{.remove_scopes = {"a"}}), R"({"remove_scopes":["a"]})");
  // An overlap of 0 was asked for and is therefore written, unlike an absent one. The generation
  // and the replace flag are plain values and appear even when left at their defaults.
  EXPECT_EQ(
      to_json(RotateClientSecretRequest{.client_secret = "s", .overlap_secs = 0}),
      R"({"client_secret":"s","expected_generation":0,"overlap_secs":0,"replace_pending":false})");
}

TEST(IdentityRecords, DebugFormsHideCredentials) {
  // The debug form still tells that a secret was given, as `Some`, but not its text.
  EXPECT_EQ(
      to_debug(CreateClientRequest{.kind = ClientKindInput::Cli{}, .client_secret = "s"}),
      R"(CreateClientRequest { client_id: None, kind: Cli, client_secret: Some("<redacted>") })");
  // The URL is hidden as a whole, because its fragment carries the ticket.
  EXPECT_EQ(to_debug(EnrollmentView{.expires_at = "soon", .url = "https://x/enroll#ticket"}),
            R"(EnrollmentView { expires_at: "soon", url: "<redacted>" })");
}

// A decision with the wrong capital is read as a denial instead of failing to parse, so a
// misspelling can never approve a device.
TEST(IdentityRecords, AnythingButApprovalDenies) {
  EXPECT_EQ(*record::from_json<DeviceDecision>(R"("Approve")"), DeviceDecision::Deny);
}

// A reply with a status that this client does not know must stay readable, so the JSON reader
// gives `Unknown`. Text given to `parse_enum` gets no such leniency: "unknown" is accepted as a
// name of its own, and "Active" is an error.
TEST(IdentityRecords, OnlyTheReaderFallsBackOnUnknown) {
  EXPECT_EQ(*record::from_json<UserStatusView>(R"("Active")"), UserStatusView::Unknown);
  EXPECT_EQ(*client::parse_enum<UserStatusView>("unknown"), UserStatusView::Unknown);
  EXPECT_EQ(client::parse_enum<UserStatusView>("Active").error().message(), "invalid value");
}

TEST(OAuthRefusal, TellsTheClientOnlyTheExternalMessage) {
  // The initializer holds the status, the external message and the internal message, in that
  // order. Only the second may show up in the body, and only the third in the log line.
  const auto busy = OAuthRefusal::from({503, "try later", "pool exhausted"});
  EXPECT_EQ(to_json(busy.body), R"({"error":"server_error","error_description":"try later"})");
  EXPECT_EQ(busy.to_string(), "server_error: pool exhausted");

  // The status is passed on unchanged even where the OAuth code is the general one.
  const auto missing = OAuthRefusal::from({404, "no such realm", ""});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body.error, OAuthErrorCode::InvalidRequest);
}

}  // namespace
}  // namespace corvel::identity
