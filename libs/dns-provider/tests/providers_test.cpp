/*
 * Tests the providers through their public operations and looks at the requests that reach the
 * server. The Gandi tests check the exact targets, headers and bodies, and also that refused input
 * sends nothing. Cloudflare only has to fail with a clear message.
 */
#include "dns-provider/cloudflare.hpp"
#include "dns-provider/gandi.hpp"
#include "dns-provider/tests/provider_api.hpp"

namespace corvel::dns {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::HttpServer;
using testing::Reply;

class Gandi : public ProviderApi {
 protected:
  GandiLiveDnsProvider provider(const HttpServer& server) const {
    // The zone is given with capitals and a final dot on purpose; the targets checked below must
    // show "zone.test".
    return *GandiLiveDnsProvider::with_origin("Zone.Test.", token, server.url("/v5/livedns/"));
  }
};

TEST_F(Gandi, PreflightAsksForTheZonesNameServers) {
  // One reply for each `preflight`, in order: an empty list is enough to pass, a missing zone is
  // not, and an object is not a list.
  const auto server = serve({{.body = "[]"}, {404}, {.body = "{}"}});
  EXPECT_EQ(outcome(provider(server).preflight()), "ok");
  EXPECT_THAT(outcome(provider(server).preflight()), EndsWith("resource was not found"));
  EXPECT_THAT(outcome(provider(server).preflight()), EndsWith("malformed JSON"));

  const auto request = server.requests().at(0);
  EXPECT_EQ(request.target, "/v5/livedns/domains/zone.test/nameservers");
  EXPECT_EQ(request.headers.get("Authorization"), "Bearer t0ken");
  EXPECT_EQ(request.headers.get("User-Agent"), "corvel-dns-provider/0.1.0");
}

TEST_F(Gandi, PresentWritesOnlyWhatDiffers) {
  // What "b", "a", "a" must become: sorted, without the duplicate, each value in quotes.
  const std::string replacement = R"({"rrset_values":["\"a\"","\"b\""],"rrset_ttl":300})";
  // Nothing is written if values and TTL already match, in whatever order and with or without
  // quotes. A record set that cannot be read stops the call before the write, while a 404 on
  // reading does not.
  const struct {
    std::vector<Reply> replies;
    std::string expected;
    bool written;
  } cases[] = {
      {{{404}, {204}}, "ok", true},
      {{{.body = R"({"rrset_values": ["b", "\"a\""], "rrset_ttl": 300})"}}, "ok", false},
      {{{.body = R"({"rrset_values": ["a", "b"], "rrset_ttl": 600})"}}, "ok", true},
      {{{.body = R"({"rrset_values": ["a", "b", "old"], "rrset_ttl": 300})"}}, "ok", true},
      {{{.body = R"({"rrset_ttl": 300})"}}, "malformed JSON", false},
      {{{404}, {.body = "created"}}, "malformed JSON", true},
      {{{404}}, "resource was not found", true},
  };
  for (const auto& [replies, expected, written] : cases) {
    const auto server = serve(replies);
    EXPECT_THAT(outcome(provider(server).present("_ACME-challenge.zone.test.", {"b", "a", "a"})),
                EndsWith(expected));

    // The read comes first, so the last request is a PUT if something was written and otherwise
    // the GET.
    const auto last = server.requests().back();
    EXPECT_EQ(last.target, "/v5/livedns/domains/zone.test/records/_acme-challenge/TXT");
    EXPECT_EQ(last.method + last.body, written ? "PUT" + replacement : "GET");
  }
  // The backslash and the quote each gain a backslash, and then the whole is put in quotes.
  EXPECT_EQ(quote_txt(R"(a\"b)"), R"("a\\\"b")");
}

TEST_F(Gandi, CleanupToleratesAnAbsentRecordAndStaysInItsZone) {
  // One reply is enough, because the first two calls fail before they send anything.
  const auto server = serve({{404}});
  EXPECT_THAT(outcome(provider(server).cleanup("other.test")), HasSubstr("not inside zone"));
  EXPECT_THAT(outcome(provider(server).present("zone.test", {})), EndsWith("has no values"));
  EXPECT_EQ(outcome(provider(server).cleanup("zone.test")), "ok");

  const auto requests = server.requests();
  // Stops the test here if there is no request, since the next line indexes the list.
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].method + ' ' + requests[0].target,
            "DELETE /v5/livedns/domains/zone.test/records/@/TXT");
}

TEST(Cloudflare, NeverPassesForAWorkingProvider) {
  const CloudflareProvider provider("zone.test", SecretString::new_("t0ken").take());
  EXPECT_THAT(provider.preflight().error().message(), EndsWith("is not implemented yet"));
}

}  // namespace
}  // namespace corvel::dns
