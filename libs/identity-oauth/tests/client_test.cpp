/*
 * Drives the OAuth client against a scripted local HTTP server and checks both the requests that
 * it sends and the words of its errors. The server tests queue canned replies, build a client
 * whose issuer is a realm on that server, and read back the recorded requests or the returned
 * error. The rest need no server: two tables pin down how a retry delay is read, and the last test
 * checks a PKCE pair.
 */
#include "identity-oauth/client.hpp"

#include <gmock/gmock.h>

#include "corvel-crypto/digest.hpp"
#include "corvel-crypto/encoding.hpp"
#include "identity-oauth/decode.hpp"
#include "identity-oauth/pkce.hpp"
#include "support/http_server.hpp"

namespace corvel::oauth {
namespace {

using ::testing::HasSubstr;
using testing::HttpServer;
using testing::Reply;
using ::testing::StartsWith;

const Reply TOKENS{.body = R"({"access_token":"a","token_type":"Bearer","expires_in":60,"x":[]})"};

// The issuer ends in three slashes, yet the expected targets begin with `/realms/r/protocol`: the
// client has to drop all three before it adds its own path.
OAuthClient realm_at(const HttpServer& server, http::ClientOptions options = {}) {
  return OAuthClient::from_issuer_with_client(server.url("/realms/r///"), http::Client(options));
}

TEST(OAuthClient, PostsEachFormToItsEndpoint) {
  HttpServer server({TOKENS});
  const auto realm = realm_at(server);
  // This is a separate client: later calls on `realm` still send no forwarded address. The header
  // is written from the parsed address, so `fd00:0::1` goes out as `fd00::1`.
  const auto forwarding = realm.forwarded_for(IpAddr::parse("fd00:0::1").take());

  const auto tokens = realm.refresh_grant(Secret("r&1"), "cli");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(*tokens, (TokenGrantResponse{Secret("a"), "Bearer", 60}));
  // Results are ignored from here on because only the requests count. The one scripted reply holds
  // tokens, which would not decode as a device authorization.
  forwarding.refresh_grant(Secret("r"), "web", Secret("s")).ignore();
  realm.start_device_authorization("web", "openid email", Secret("s")).ignore();
  realm.poll_device_token(Secret("d"), "cli").ignore();

  std::vector<std::string> sent;
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.headers.get("content-type"), "application/x-www-form-urlencoded");
    // A client secret travels in the form as `client_secret=s`, so no Authorization header may
    // appear.
    EXPECT_FALSE(request.headers.contains("authorization"));
    // An absent header shows as `[]`, so one ordered comparison covers method, target, forwarded
    // address and body.
    sent.push_back(fmt::format("{} {} [{}] {}", request.method, request.target,
                               request.headers.get("x-forwarded-for").value_or(""), request.body));
  }
  const std::string post = "POST /realms/r/protocol/openid-connect/";
  EXPECT_THAT(sent,
              ::testing::ElementsAre(
                  post + "token [] grant_type=refresh_token&refresh_token=r%261&client_id=cli",
                  post + "token [fd00::1] grant_type=refresh_token&refresh_token=r&client_id=web"
                         "&client_secret=s",
                  post + "device_authorization [] client_id=web&scope=openid+email&client_secret=s",
                  post + "token [] grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3A"
                         "device_code&device_code=d&client_id=cli"));
}

// Each row pairs a reply with the full text of its error. A code may stand under `error` or
// `error_code`; one that is not recognized, such as `SLOW_DOWN` in capitals, reads as `unknown`.
// The row with both keys is no OAuth error and has its body quoted instead. A body that breaks off
// early, one byte of a promised nine, still leaves the status to report.
TEST(OAuthClient, WordsEveryRefusal) {
  const http::Headers in_seven{{"Retry-After", "7"}};
  // A date is not a number of seconds, so the description's 12 is used; where the header says 7,
  // the header wins.
  const http::Headers at_a_date{{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}};
  const std::string in_twelve = R"({"error":"slow_down","error_description":"in 12 seconds"})";

  const std::pair<Reply, std::string> cases[] = {
      {{400, {}, R"({"error":"invalid_grant"})"}, "oauth error: invalid_grant"},
      {{401, {}, R"({"error_code":"invalid_client","message":"who?","request_id":"1"})"},
       "oauth error: invalid_client: who?"},
      {{400, {}, R"({"error":"SLOW_DOWN","description":"d"})"}, "oauth error: unknown: d"},
      {{400, {}, R"({"error":"slow_down","error_code":null})"},
       R"(unexpected response (400): {"error":"slow_down","error_code":null})"},
      {{401, {}, R"({"message":"m"})"}, R"(unexpected response (401): {"message":"m"})"},
      {{502, {}, "<html>\xff"}, "unexpected response (502): <html>\ufffd"},
      {{.raw = "HTTP/1.1 500 Oops\r\nContent-Length: 9\r\n\r\n{"}, "unexpected response (500): "},
      {{429, in_seven, in_twelve}, "rate limited; retry in 7 seconds"},
      {{429, at_a_date, in_twelve}, "rate limited; retry in 12 seconds"},
      {{429, {}, R"({"error_description":"in 12 seconds"})"}, "rate limited"},
  };
  for (const auto& [reply, message] : cases) {
    HttpServer server({reply});
    const auto tokens = realm_at(server).refresh_grant(Secret("r"), "cli");
    ASSERT_FALSE(tokens) << message;
    EXPECT_EQ(tokens.error().joined(), message);
  }
}

// The body lacks `expires_in` but holds an access token, so the error has to name the missing
// field without quoting the body.
TEST(OAuthClient, ASuccessThatDoesNotDecodeIsATransportFailure) {
  HttpServer server({{.body = R"({"access_token":"hunter2","token_type":"Bearer"})"}});
  const auto error = realm_at(server).refresh_grant(Secret("r"), "cli").error();

  EXPECT_EQ(error.find<OAuthError>()->kind, OAuthError::Kind::Transport);
  EXPECT_THAT(error.message(), StartsWith("transport: error decoding response body for url ("));
  EXPECT_THAT(error.joined(), HasSubstr("missing field `expires_in`"));
  EXPECT_THAT(error.joined(), ::testing::Not(HasSubstr("hunter2")));
}

TEST(OAuthClient, AHangingPollEndsAtTheDeadlineOrAtTheTransportsOwnTimeout) {
  HttpServer server({{.raw = "", .stall = true}});
  const auto failure_within = [&](Duration lifetime, Duration timeout) {
    const auto realm = realm_at(server, {.timeout = timeout});
    // The first wait is 1 ms so that the poll is already hanging when a limit is reached. With a
    // lifetime of 200 ms the deadline cuts it off and reads as expiry; with a timeout of 50 ms the
    // transport's failure comes back as it is.
    return realm.wait_for_device_token(Secret("d"), "cli", {1ms, 5s, 30s, lifetime}).error();
  };

  EXPECT_EQ(failure_within(200ms, 1h).message(), "the device authorization expired");
  EXPECT_THAT(failure_within(1h, 50ms).message(), StartsWith("transport: "));
}

// Spaces, tabs and a plus sign are accepted around the digits, but not a no-break space. The last
// value, 10^20, exceeds the 64-bit limit of about 1.8 * 10^19 and gives nothing rather than a
// wrapped number.
TEST(RetryAfter, TheHeaderIsAWholeNumberOfSeconds) {
  const std::pair<std::string, std::optional<uint64_t>> cases[] = {
      {"120", 120}, {" 7\t", 7}, {"+5", 5},       {"-5", {}},
      {"5.0", {}},  {"", {}},    {"\u00a05", {}}, {"100000000000000000000", {}},
  };
  for (const auto& [value, seconds] : cases) {
    EXPECT_EQ(retry_after_header_seconds({{"retry-after", value}}), seconds) << value;
  }
}

// A number followed by a lower-case unit is preferred, even across brackets, so 7 beats the
// earlier 100. `5 Seconds` does not count as such, and the first number, 100, is taken. A fraction
// gives nothing, neither 1 nor 5.
TEST(RetryAfter, ANumberOfSecondsInADescriptionWinsOverTheFirstNumber) {
  const std::pair<std::string, std::optional<uint64_t>> cases[] = {
      {"limit 100 per minute, wait 7 seconds", 7},
      {"limit 100 (30 [seconds])", 30},
      {"try again after 30s, or 40s", 30},
      {"limit 100, retry in 5 Seconds", 100},
      {"1.5 seconds", {}},
  };
  for (const auto& [description, seconds] : cases) {
    EXPECT_EQ(retry_after_description_seconds(description), seconds) << description;
  }
}

TEST(Pkce, TheChallengeIsTheDigestOfAFreshVerifier) {
  const auto pair = PkcePair::generate();
  EXPECT_EQ(pair.verifier.expose().size(), 43);
  EXPECT_NE(pair.verifier, PkcePair::generate().verifier);
  EXPECT_EQ(*crypto::base64url_decode(pair.challenge), crypto::sha256(pair.verifier.expose()));
}

}  // namespace
}  // namespace corvel::oauth
