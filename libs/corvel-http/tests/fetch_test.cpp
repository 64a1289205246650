#include "corvel-http/fetch.hpp"

#include <gmock/gmock.h>

#include "support/http_server.hpp"

namespace corvel::http {
namespace {

using ::testing::HasSubstr;
using testing::HttpServer;
using testing::Reply;

constexpr size_t CAP = 1000;

const Client& bounded() {
  static const Client client(bounded_options({}, {.timeout = 1s, .origin = LimitOrigin::Fixed}));
  return client;
}

Result<std::string> sized(const std::string& url, uint64_t size) {
  std::string received;
  TRY(fetch_sized(bounded(), url, size, [&](std::string_view piece) -> Result<> {
    received += piece;
    return {};
  }));
  return received;
}

std::string head(std::string_view extra = "") {
  return fmt::format("HTTP/1.1 200 OK\r\n{}Connection: close\r\n\r\n", extra);
}

TEST(Fetch, BoundsWhatAHostileServerSends) {
  const std::string big(CAP + 1, 'x');
  const struct {
    Reply reply;
    uint64_t size;  ///< 0 for a document
    std::string failure;
    std::string limit;
  } cases[] = {
      {{.body = big}, 0, "the reply body exceeds 1000 bytes", ""},
      {{.raw = head() + big}, 0, "the reply body exceeds 1000 bytes", ""},
      {{.raw = "", .stall = true}, 0, "", "1s "},
      {{.raw = head("Content-Length: 9\r\n") + "abc", .stall = true}, 0, "", "1s "},
      {{.status = 404}, 0, "-> 404 Not Found", ""},
      {{.body = "abcd"}, 3, "announces 4 bytes where its record gives 3", ""},
      {{.raw = head() + "abcd"}, 3, "sent more than the 3 bytes that its record gives", ""},
      {{.raw = head() + "ab"}, 3, "ended after 2 of 3 bytes", ""},
      {{.raw = head("Content-Length: 3\r\n") + "ab", .stall = true}, 3, "", "1s "},
  };
  for (const auto& [reply, size, failure, limit] : cases) {
    HttpServer server({reply});
    const auto got =
        size ? sized(server.url("/a"), size) : fetch_document(bounded(), server.url("/a"), CAP);
    ASSERT_FALSE(got) << failure;
    EXPECT_THAT(got.error().joined(), HasSubstr(failure));
    const auto* transport = got.error().find<TransportError>();
    // A stall is as much below the low speed as without a byte; either limit may fire first.
    EXPECT_EQ(transport ? transport->limit.substr(0, limit.size()) : "", limit) << failure;
    EXPECT_EQ(transport && transport->timed_out, !limit.empty()) << failure;
  }
}

TEST(Fetch, TakesWhatFitsItsBounds) {
  HttpServer server({{.body = std::string(CAP, 'x')}, {.raw = head() + "abc"}});
  EXPECT_EQ(fetch_document(bounded(), server.url("/a"), CAP).value().size(), CAP);
  EXPECT_EQ(sized(server.url("/b"), 3).value(), "abc");
}

TEST(Fetch, ALongestTransferGrowsWithTheSizeAtTheLowestSpeed) {
  EXPECT_EQ(longest_transfer(bounded(), 0), 2s);
  EXPECT_EQ(longest_transfer(bounded(), 100 * LOWEST_SPEED), 102s);
  EXPECT_EQ(longest_transfer(bounded(), UINT64_MAX), Duration::max());
  EXPECT_EQ(longest_transfer(Client(bounded_options({}, {})), 1), std::nullopt);
}

TEST(Fetch, ABodyExcerptStopsAtItsCap) {
  HttpServer server({{.status = 403, .body = std::string(5000, 'e')}});
  auto reply = bounded().get(server.url()).value();
  EXPECT_EQ(body_excerpt(reply, 100), std::string(100, 'e'));
}

}  // namespace
}  // namespace corvel::http
