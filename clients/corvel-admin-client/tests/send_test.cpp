// The send cycle, through real builders and real HTTP. tests/api covers each operation's shape.

#include <gmock/gmock.h>

#include "corvel-admin-client/control.hpp"
#include "corvel-admin-client/core.hpp"
#include "corvel-client-core/error.hpp"
#include "support/http_server.hpp"

namespace corvel::admin {
namespace {

using client::ApiCallError;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Kind = ApiCallError::Kind;
using testing::HttpServer;
using testing::Reply;

// The escaped quotes in the message show whether the parsed error value is quoted again when it is
// printed.
const Reply NOT_FOUND{.status = 404, .body = R"({"message": "no \"it\"", "request_id": "r1"})"};

Client client_at(std::string base_url) {
  return Client::new_with_client(std::move(base_url), http::Client());
}

// The error must hold an `ApiCallError`, since the result of `find` is dereferenced unchecked. The
// reference points into `error` and must not outlive it.
const ApiCallError& cause_of(const Error& error) {
  return *error.find<ApiCallError>();
}

TEST(Send, AnInvalidRequestIsNeitherSentNorRecorded) {
  HttpServer server({NOT_FOUND});
  auto client = client_at(server.url());
  // A marker: if one of the invalid calls below were recorded, it would replace "/before" as the
  // last request.
  client::record_request({"GET", "/before", "before"});

  // Covers a required query argument left out, a required body member left out, a limit of 0, and
  // path arguments that are empty or would be taken as dot segments.
  const std::pair<Error, std::string> cases[] = {
      {client.audit_event_view().send().error(), "seq was not initialized"},
      {client.auth_login().send().error(), "no value supplied for password"},
      {client.operation_list().limit(0).send().error(),
       "conversion to `:: std :: num :: NonZeroU32` for limit failed"},
      {client.config_view().key("").send().error(), R"(key cannot be "")"},
      {client.config_view().key(".").send().error(), R"(key cannot be ".")"},
      {client.config_view().key("..").send().error(), R"(key cannot be "..")"},
  };
  for (const auto& [error, reason] : cases) {
    EXPECT_EQ(error.message(), "Invalid Request: " + reason);
    // No request was ever built, so the error has none to name.
    EXPECT_FALSE(cause_of(error).request);
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(client::last_request()->path, "/before");
}

TEST(Send, TheBaseUrlIsKeptAndArgumentsAreEscaped) {
  HttpServer server({NOT_FOUND});
  // The base path "/api" stays in front. The slash in the key becomes %2F so that the key remains
  // one segment, and the literal "{key}" is escaped as data instead of being filled in as a
  // placeholder.
  client_at(server.url("/api")).config_view().key("a/b ?%{key}é").send().ignore();
  EXPECT_EQ(client::last_request()->label(),
            "GET /api/v1/system/config/a%2Fb%20%3F%25%7Bkey%7D%C3%A9");

  // A base URL that ends in a slash must not give "//v1". In the query a space becomes "+" and "~"
  // is escaped, unlike the path, where a space becomes %20.
  auto listing = client_at(server.url("/")).operation_list().limit(5).page_token("a b&*~");
  // Setting the limit to none takes back the 5, so only the page token is left in the query.
  listing.limit(std::nullopt).send().ignore();
  EXPECT_THAT(server.requests()[1].target,
              ::testing::MatchesRegex(R"(/v1/.*\?page_token=a\+b%26\*%7E)"));
}

// The builder sends an empty object, not an empty body, when the caller sets nothing.
TEST(Send, ABodyWithoutRequiredMembersNeedNotBeSet) {
  HttpServer server({NOT_FOUND});
  client_at(server.url()).channel_refresh().send().ignore();
  EXPECT_EQ(server.requests().at(0).body, "{}");
}

// `send_for_reply` keeps the status and headers beside the decoded body.
TEST(Send, GivesTheHeadOfTheReplyOnRequest) {
  HttpServer server({{.headers = {{"x-request-id", "r1"}}, .body = R"({"public_key": "k"})"}});
  auto reply = client_at(server.url()).channel_signing_key_ensure().send_for_reply().value();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers.get("x-request-id"), "r1");
  EXPECT_EQ(reply.body.public_key, "k");
}

TEST(Send, ClassifiesEachFailure) {
  // Each case gives a reply, the kind it must become, and how the message begins. A 404 and a 502
  // are the same kind whether or not the body parses. A 201 is a success the operation does not
  // expect, so it is `UnexpectedReply`. The raw reply that promises 9 bytes and delivers 1 fails
  // while the body is read, and the empty one fails before there is a status.
  const std::tuple<Reply, Kind, std::string> cases[] = {
      {NOT_FOUND, Kind::ErrorReply, "Error Response: status: 404 Not Found; headers: {"},
      {{.status = 502, .body = "<p>\n\xff"},
       Kind::ErrorReply,
       "Error Response: status: 502 Bad Gateway; headers: {"},
      {{.body = "<p>\n\xff"},
       Kind::BadPayload,
       R"(Invalid Response Payload (b"<p>\n\xff"): expected value at line 1 column 1)"},
      {{.body = "{}"}, Kind::BadPayload, R"(Invalid Response Payload (b"{}"): missing field `bui)"},
      {{.status = 201}, Kind::UnexpectedReply, "Unexpected Response: "},
      {{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{"},
       Kind::BodyRead,
       "Invalid Response Body Bytes: "},
      {{.raw = ""}, Kind::Transport, "Communication Error: "},
  };
  for (const auto& [reply, kind, beginning] : cases) {
    HttpServer server({reply});
    auto error = client_at(server.url()).health_view().send().error();
    EXPECT_EQ(cause_of(error).kind, kind) << error.message();
    // Once a request has been sent, the error names it, whatever the kind of failure.
    EXPECT_EQ(cause_of(error).request->label(), "GET /v1/health");
    EXPECT_THAT(error.message(), StartsWith(beginning));
  }
}

TEST(Send, ARefusalKeepsItsBodyAndItsOwnRequest) {
  HttpServer server({NOT_FOUND});
  auto client = client_at(server.url());
  // The added context wraps the error, and `cause_of` must still find the typed cause beneath it.
  auto error = client.audit_event_view().seq(42).send().context("show").error();
  // This second call replaces the process-wide last request. The first error must go on naming its
  // own path, so it cannot look the request up there.
  client.health_view().send().ignore();

  EXPECT_EQ(client::error_status(error), 404);
  EXPECT_EQ(cause_of(error).request->path, "/v1/system/audit-log/events/42");
  EXPECT_THAT(
      error.joined(),
      HasSubstr(R"(value: Error { error_code: None, message: "no \"it\"", request_id: "r1" })"));
}

TEST(Send, AnUndecodableReplyThatMayHoldASecretIsNotShown) {
  // An object that does not decode, a bare string, and text cut off inside a string. Other
  // operations quote such a body in the message, as `BadPayload` does above; here neither the
  // message nor its causes may contain it.
  for (const char* body : {R"({"access_token": "s3cret"})", R"("s3cret")", R"({"a": "s3cret)"}) {
    HttpServer server({{.body = body}});
    auto error = client_at(server.url()).auth_refresh().body({"t"}).send().error();
    EXPECT_EQ(cause_of(error).kind, Kind::BadPayload);
    EXPECT_THAT(error.joined(), Not(HasSubstr("s3cret")));
  }
}

TEST(Send, TheProcessWideTimeoutCoversTheBody) {
  // The head and one byte arrive, then the server stalls, so a timeout that covered only the wait
  // for the head would never fire.
  HttpServer server({{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{", .stall = true}});
  client::set_request_timeout(100ms);
  auto error = client_at(server.url()).health_view().send().error();
  // The setting is shared by the whole process and would otherwise carry over into later tests.
  client::set_request_timeout(std::nullopt);

  EXPECT_TRUE(error.find<http::TransportError>()->is_timeout());
}

}  // namespace
}  // namespace corvel::admin
