/*
 * Runs the provider client against a local HTTPS server and a clock moved by hand. The first test
 * fixes how many attempts each kind of reply costs and how long they wait, the second how
 * Retry-After is read, and the third what is refused before the token can leave.
 */
#include "dns-provider/http.hpp"

#include "dns-provider/tests/provider_api.hpp"

namespace corvel::dns {
namespace {

using ::testing::EndsWith;
using testing::Reply;
using ProviderHttp = ProviderApi;

Reply rate_limited(std::string retry_after) {
  return {.status = 429, .headers = {{"Retry-After", std::move(retry_after)}}};
}

TEST_F(ProviderHttp, RetriesOnlyWhatMayPassAndOnlySoLong) {
  const std::string mebibyte(1 << 20, 'x');
  // Declares no length, so the excess shows only while the body is being read.
  const std::string undeclared = "HTTP/1.1 200 OK\r\n\r\n";
  // The defaults describe a reply that settles at the first attempt. Where a case has fewer
  // replies than attempts, as with the lone 503, the server is expected to repeat the last one.
  // Two failures before a success wait 100 ms and 200 ms, hence 300 ms.
  const struct {
    std::vector<Reply> replies;
    std::string expected;
    size_t attempts = 1;
    Duration waited = 0s;
    Retry retry = Retry::Yes;
  } cases[] = {
      {{{503}, {.raw = "garbage\r\n"}, {200}}, "ok", 3, 300ms},
      {{{503}}, "failure: provider HTTP status 503 Service Unavailable", 3, 300ms},
      {{{.raw = ""}}, "failure: provider HTTP request failed", 1, 0s, Retry::No},
      {{rate_limited("2"), {200}}, "ok", 2, 2s, Retry::No},
      {{rate_limited("soon")}, "rate limited the operation", 3, 2s},
      {{rate_limited("15")}, "rate limited the operation", 2, 15s},
      {{rate_limited("18446744073709551615")}, "rate limited the operation"},
      {{{401}}, "authentication failed"},
      {{{403}}, "authorization failed"},
      {{{404}}, "provider resource was not found"},
      {{{409}}, "provider rejected request with HTTP status 409 Conflict"},
      {{{302, {{"Location", "/elsewhere"}}}}, "provider redirects are not allowed"},
      {{{.body = mebibyte}}, "ok"},
      {{{.raw = undeclared + mebibyte + 'x'}}, "provider response exceeded the size limit"},
      {{{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"}}, "HTTP response failed"},
  };
  for (const auto& [replies, expected, attempts, waited, retry] : cases) {
    SCOPED_TRACE(expected);
    const auto server = serve(replies);
    // Starts at zero and moves with each sleep, so its reading at the end is the total time
    // waited.
    ManualClock clock;
    const auto client = *ProviderHttpClient::new_(token, server.url(), clock);

    // A POST is repeated like any other method here: `retry` decides, not the method. The cases
    // with `Retry::No` show that a 429 is still waited out.
    const auto result = client.request(http::Method::Post, client.endpoint({"x"}), "{}", retry);
    // `into_provider` makes the empty optional of a 404 visible as a failure.
    EXPECT_THAT(outcome(into_provider(result)), EndsWith(expected));
    EXPECT_EQ(server.requests().size(), attempts);
    EXPECT_EQ(clock.monotonic(), waited);
  }
}

TEST_F(ProviderHttp, ReadsRetryAfterInEveryForm) {
  // Seven seconds before the 08:49:37 that the three date forms spell out.
  const auto now = *Time::parse("1994-11-06T08:49:30Z");
  const std::pair<std::string, std::optional<Duration>> cases[] = {
      {"+3", 3s},
      {"-3", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 7s},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 7s},
      {"Sun Nov  6 08:49:37 1994", 7s},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0s},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 20s},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(retry_after({{"retry-after", value}}, now), expected) << value;
  }
}

TEST_F(ProviderHttp, KeepsTheTokenFromEveryOtherOrigin) {
  EXPECT_THAT(outcome(SecretString::new_("  ")), EndsWith("API key is empty"));
  EXPECT_THAT(outcome(ProviderHttpClient::new_(*SecretString::new_("a\nb"), "https://api.test")),
              EndsWith("not a valid HTTP header value"));
  EXPECT_THAT(outcome(ProviderHttpClient::new_(token, "http://api.test")), EndsWith("use HTTPS"));

  const auto client = *ProviderHttpClient::new_(token, "https://api.test/v5/");
  // Each differs from the client's origin in one part: scheme, port, then host.
  for (auto url : {"http://api.test/v5/", "https://api.test:444/v5/", "https://other.test/v5/"}) {
    EXPECT_THAT(outcome(client.delete_json(*http::Url::parse(url))),
                EndsWith("escaped its fixed origin"));
  }
}

}  // namespace
}  // namespace corvel::dns
