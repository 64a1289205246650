#include "corvel-http/client.hpp"

#include <cerrno>
#include <future>
#include <thread>

#include <gmock/gmock.h>

#include "corvel-base/clock.hpp"
#include "corvel-base/fan_out.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/random.hpp"
#include "corvel-http/cancel.hpp"
#include "support/http_server.hpp"

namespace corvel::http {
namespace {

using ::testing::HasSubstr;
using testing::HttpServer;
using ::testing::Not;
using testing::ReceivedRequest;
using testing::Reply;
using Kind = TransportError::Kind;

Reply echo(const ReceivedRequest& request) {
  return {.body = request.method + ' ' + request.target + ' ' + request.body};
}

Reply redirect(int status, std::string location) {
  return {.status = status, .headers = {{"Location", std::move(location)}}};
}

Result<std::string> fetch(const Client& client, Request request) {
  return TRY(client.send(std::move(request))).bytes();
}

TransportError failure_of(const Result<std::string>& result) {
  return *result.error().cause<TransportError>();
}

TEST(Client, SendsEveryMethodOverOneConnection) {
  HttpServer server(echo);
  const Client client;
  const struct {
    Method method;
    std::string path, body, echoed;
  } cases[] = {
      {Method::Get, "/a/../b//c?x=1#f", "", "GET /a/../b//c?x=1 "},
      {Method::Post, "/", "", "POST / "},
      {Method::Head, "/", "", ""},
      {Method::Put, "/", {"a\0b", 3}, {"PUT / a\0b", 9}},
      {Method::Patch, "/", "{}", "PATCH / {}"},
      {Method::Delete, "/", "", "DELETE / "},
  };
  for (const auto& [method, path, body, echoed] : cases) {
    EXPECT_EQ(fetch(client, {.method = method, .url = server.url(path), .body = body}).ok(),
              echoed);
    EXPECT_FALSE(server.requests().back().headers.contains("Content-Type"));
  }
  EXPECT_EQ(server.connection_count(), 1);
}

TEST(Client, AddsDefaultHeadersThatTheRequestLacks) {
  HttpServer server({{.status = 404, .headers = {{"X-Id", "7"}}}});
  const Client client({.default_headers = {{"A", "default"}, {"B", "default"}}});

  auto reply = client.get(server.url(), {{"b", "own"}, {"Empty", ""}});
  EXPECT_EQ(reply->headers().get("x-id"), "7");
  EXPECT_EQ(reply->error_for_status().error().message(),
            "HTTP status client error (404 Not Found) for url (" + server.url("/") + ")");

  const auto sent = server.requests().at(0).headers;
  EXPECT_EQ(sent.get("A"), "default");
  EXPECT_EQ(sent.get("Empty"), "");
  EXPECT_THAT(sent.to_string(), Not(HasSubstr(R"("b": "default")")));
}

TEST(Client, RefusesAMalformedRequestBeforeSending) {
  HttpServer server(echo);
  for (const Request& request : std::initializer_list<Request>{
           {.url = "no-scheme"},
           {.url = "file:///etc/passwd"},
           {.url = server.url(), .headers = {{"A", "x\r\nInjected: 1"}}},
           {.url = server.url(), .headers = {{"A: 1\r\nB", "x"}}},
       }) {
    EXPECT_EQ(failure_of(fetch(Client(), request)).kind, Kind::Build) << request.url;
  }
  EXPECT_EQ(server.connection_count(), 0);
}

TEST(Client, IsSharedBetweenThreads) {
  HttpServer server(echo);
  const Client client;
  run_bounded(200, 8, [&](size_t i) {
    const auto path = fmt::format("/{}", i);
    EXPECT_EQ(fetch(client, {.url = server.url(path)}).ok(), "GET " + path + ' ');
  });
  EXPECT_LE(server.connection_count(), 8);
}

TEST(Client, GivesUpOnARequestSoonAfterItsThreadIsAskedToStop) {
  std::promise<void> arrived;
  HttpServer server([&](const ReceivedRequest&) {
    arrived.set_value();
    return Reply{.raw = "", .stall = true};
  });
  const Client client({.timeout = 60s});
  std::optional<Result<std::string>> outcome;
  std::jthread waiting([&](std::stop_token stop) {
    const CancelScope scope(std::move(stop));
    outcome = fetch(client, {.method = Method::Post, .url = server.url()});
  });

  arrived.get_future().wait();
  const auto asked = system_clock().monotonic();
  waiting.request_stop();
  waiting.join();
  EXPECT_LT(system_clock().monotonic() - asked, 10s);
  EXPECT_THAT(outcome->error().joined(), HasSubstr("the request was cancelled"));
}

TEST(Client, TellsFailuresApart) {
  const std::string cut_short = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc";
  const struct {
    Reply reply;
    Kind kind;
    bool timed_out;
  } cases[] = {
      {{.raw = ""}, Kind::Request, false},
      {{.raw = "SSH-2.0\r\n"}, Kind::Request, false},
      {{.raw = "HTTP/1.1 200 OK\r\nA: b"}, Kind::Request, false},
      {{.raw = "", .stall = true}, Kind::Request, true},
      {{.raw = cut_short}, Kind::Body, false},
      {{.raw = cut_short, .stall = true}, Kind::Body, true},
      {redirect(302, "/"), Kind::Redirect, false},
      {redirect(302, "file:///etc/passwd"), Kind::Redirect, false},
  };
  for (const auto& [reply, kind, timed_out] : cases) {
    HttpServer server({reply});
    const Duration patience = timed_out ? 400ms : 60s;
    for (const auto& client : {Client({.timeout = patience}), Client({.read_timeout = patience})}) {
      const auto failure = failure_of(fetch(client, {.url = server.url()}));
      EXPECT_EQ(failure.kind, kind) << reply.raw.value_or("");
      EXPECT_EQ(failure.timed_out, timed_out);
    }
  }
}

TEST(Client, NamesARefusedConnectionWithoutCredentials) {
  const auto port = HttpServer(echo).port();
  const auto result =
      fetch(Client(), {.url = fmt::format("http://me:hunter2@127.0.0.1:{}/?signature", port)});

  EXPECT_TRUE(failure_of(result).is_connect());
  EXPECT_TRUE(is_os_error(result.error(), ECONNREFUSED));
  EXPECT_THAT(result.error().joined(), Not(HasSubstr("hunter2")));
  const auto unsigned_ = without_query(result.error());
  EXPECT_THAT(unsigned_.joined(), Not(HasSubstr("signature")));
  EXPECT_EQ(unsigned_.find<TransportError>()->url->origin(),
            fmt::format("http://127.0.0.1:{}", port));
}

TEST(Client, NeverSendsAChangeTwice) {
  for (const Method method : {Method::Post, Method::Put, Method::Patch, Method::Delete}) {
    HttpServer server({{.body = "kept open"}, {.raw = ""}, {.body = "too late"}});
    const Client client;
    ASSERT_TRUE(fetch(client, {.url = server.url()}));

    EXPECT_FALSE(fetch(client, {.method = method, .url = server.url()}));
    EXPECT_EQ(server.requests().size(), 2);
  }
}

TEST(Client, FollowsRedirectsButKeepsCredentialsAtHome) {
  HttpServer elsewhere(echo);
  HttpServer home({redirect(307, "/next"), redirect(303, elsewhere.url("/done"))});
  const Client client({.default_headers = {*bearer_header("secret")}});

  EXPECT_EQ(fetch(client, {.method = Method::Post, .url = home.url(), .body = "b"}).ok(),
            "GET /done ");
  EXPECT_EQ(home.requests().at(1).body, "b");
  EXPECT_EQ(home.requests().at(1).headers.get("Authorization"), "Bearer secret");
  EXPECT_FALSE(elsewhere.requests().at(0).headers.contains("Authorization"));

  EXPECT_EQ(Client({.max_redirects = 0}).get(home.url())->status(), 303);
}

TEST(Client, RefusesToCarryABodyToAnotherOrigin) {
  HttpServer elsewhere(echo);
  const struct {
    int status;
    Method method;
  } cases[] = {{307, Method::Post}, {308, Method::Post}, {301, Method::Put}, {302, Method::Patch}};
  for (const auto& [status, method] : cases) {
    HttpServer home({redirect(status, elsewhere.url("/token"))});
    const auto result =
        fetch(Client(), {.method = method, .url = home.url(), .body = "refresh_token=secret"});

    ASSERT_FALSE(result) << status;
    EXPECT_EQ(failure_of(result).kind, Kind::Redirect);
    EXPECT_THAT(result.error().joined(), HasSubstr("body on to another origin"));
  }
  EXPECT_TRUE(elsewhere.requests().empty());

  HttpServer bodiless({redirect(307, elsewhere.url("/token"))});
  EXPECT_EQ(fetch(Client(), {.method = Method::Post, .url = bodiless.url()}).ok(), "POST /token ");
}

TEST(Client, StreamsBothWays) {
  HttpServer server([](const ReceivedRequest& request) { return Reply{.body = request.body}; });
  const auto directory = TempDir::create();
  const auto path = directory->path() / "image";
  const auto content = random_bytes(3 << 20);
  ASSERT_TRUE(write_atomic(path, content));

  auto reply = Client().send(
      {.method = Method::Put, .url = server.url(), .upload = *Upload::from_file(path)});
  std::string received;
  ASSERT_TRUE(reply->stream([&](std::string_view piece) -> Result<> {
    received += piece;
    return {};
  }));
  EXPECT_TRUE(received == content);

  auto shrunk = *Upload::from_file(path);
  shrunk.size += 1;
  EXPECT_THAT(fetch(Client(), {.method = Method::Put, .url = server.url(), .upload = shrunk})
                  .error()
                  .joined(),
              HasSubstr("the request body ended after"));
}

TEST(Client, BoundsABodyWhetherOrNotItsLengthIsDeclared) {
  for (const Reply& reply :
       {Reply{.body = "12345"}, Reply{.raw = "HTTP/1.1 200 OK\r\n\r\n12345"}}) {
    HttpServer server({reply});
    EXPECT_EQ(Client().get(server.url())->bytes(5).ok(), "12345");
    EXPECT_TRUE(Client().get(server.url())->bytes(4).error().find<BodyTooLarge>());
  }
}

TEST(Client, ConnectsToAPinnedAddress) {
  HttpServer server(echo);
  const Client client({.pins = {{"localhost", *IpAddr::parse("127.0.0.2")}}});
  const auto url = fmt::format("http://localhost:{}", server.port());

  EXPECT_TRUE(fetch(Client(), {.url = url}));
  EXPECT_TRUE(failure_of(fetch(client, {.url = url})).is_connect());
}

}  // namespace
}  // namespace corvel::http
