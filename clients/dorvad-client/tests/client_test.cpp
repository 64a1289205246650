/*
 * Checks the storage daemon's client from both ends. Some tests build requests without sending
 * them and look at the URL and headers; another runs the client against a local HTTP server with
 * prepared replies and compares the error messages. The rest feed text straight to the record
 * descriptions and to the metrics parser, where the exact output matters because other programs
 * read or write it.
 */
#include "dorvad-client/client.hpp"

#include <gmock/gmock.h>

#include "corvel-record/json.hpp"
#include "dorva-common/capability.hpp"
#include "dorvad-client/repair_status.hpp"
#include "support/http_server.hpp"

namespace corvel::dorvad {
namespace {

using ::testing::HasSubstr;
using testing::HttpServer;
using ::testing::Not;
using testing::Reply;
using ::testing::StartsWith;
using enum http::Method;

TEST(DorvadClient, KeepsEveryRequestUnderItsBase) {
  const auto client = *DorvadClient::new_("https://dc.example/prefix/", "token");
  // The slash and the percent sign inside a segment are escaped, so "a/b %2e" stays one segment
  // and its "%2e" cannot turn into a dot.
  EXPECT_EQ(client.request(Get, {"users", "a/b %2e"}, "")->url,
            "https://dc.example/prefix/admin/v1/users/a%2Fb%20%252e?workspace=");
  // Empty and dot segments would change which path the URL names, so no request is built from
  // them.
  for (const auto* segment : {"", ".", ".."}) EXPECT_FALSE(client.request(Get, {"users", segment}));

  // A root request drops the base's "/prefix/" but keeps its host: the leading "//" must not make
  // "metrics" the host.
  EXPECT_EQ(client.root_request(Get, "//metrics?a=1")->url, "https://dc.example/metrics?a=1");
  EXPECT_FALSE(client.root_request(Get, "\\elsewhere.example/"));

  EXPECT_THAT(DorvadClient::new_("nowhere", "token").error().message(), HasSubstr("base url: "));
  // "mailto:x" parses as a URL, so the client is created and the failure shows only once a path
  // has to be added.
  EXPECT_EQ(DorvadClient::new_("mailto:x", "token")->request(Get, {}).error().message(),
            "misconfigured: base url cannot carry a path");
}

TEST(DorvadClient, MintsAFreshCapabilityForEachRequest) {
  const auto key = dorva::CapabilityKey::generate();
  const auto client = DorvadClient::new_("http://dc.example", "hush")
                          .take()
                          .with_cap_auth({"k1", std::make_shared<dorva::CapabilitySigner>(key), 7});

  const auto headers = client.request(Get, {"users"})->headers;
  const std::string header(*headers.get("x-dorva-capability"));
  EXPECT_EQ(headers.get("Authorization"), "Bearer hush");
  // The same request built twice must not carry the same capability.
  EXPECT_NE(client.request(Get, {"users"})->headers.get("x-dorva-capability"), header);
  EXPECT_THAT(headers.to_string(), Not(HasSubstr(header)));
  EXPECT_THAT(client.to_string(), Not(HasSubstr("hush")));

  const auto token = *dorva::CapabilityToken::from_header(header);
  // The region is the 7 given to `with_cap_auth` above, and the silo is the nil UUID.
  const dorva::CapabilityExpectation admin{
      {}, {.silo_id = {Uuid{}}, .region = 7}, {1}, dorva::CapabilityDomain::Admin};
  EXPECT_TRUE(dorva::CapabilityVerifier::single(key).verify(token, admin, Time::now()));
  EXPECT_EQ(token.claim.permissions.bits, 0x803f);
  EXPECT_EQ(token.claim.expires_at - token.claim.issued_at, 300);
}

TEST(DorvadClient, SaysWhatIsWrongWithAReply) {
  // A record may come as an array, read by position: here the name and the creation time, with the
  // remaining fields left out.
  const std::string workspace = R"(["w", "2026-01-02T03:04:05Z"])";
  // Padded with spaces to exactly the limit, which must still be accepted; JSON allows white space
  // after the value. The oversized cases below exceed it by one byte: 16777217 is declared in a
  // Content-Length, and one space before `full` comes without a declared length, so only reading
  // can find it.
  const std::string full = workspace + std::string(MAX_RESPONSE_BYTES - workspace.size(), ' ');
  const std::pair<Reply, std::string> cases[] = {
      {{.body = full}, "ok"},
      {{.raw = "HTTP/1.1 500 Oh\r\nContent-Length: 16777217\r\n\r\n"},
       "dorvad protocol error: response body of 16777217 bytes exceeds the 16777216 byte limit"},
      {{.raw = "HTTP/1.1 200 OK\r\n\r\n " + full},
       "dorvad protocol error: response body exceeds the 16777216 byte limit"},
      {{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{"}, "transport error: "},
      {{.status = 404, .body = "gone \xff"}, "dorvad returned status 404: gone \uFFFD"},
      {{.status = 301, .headers = {{"Location", "/"}}}, "dorvad returned status 301: "},
      {{.body = R"({"name": "w"})"}, "response codec error: missing field `created_at`"},
      {{.body = workspace + "x"}, "response codec error: trailing characters"},
  };
  for (const auto& [reply, expected] : cases) {
    const HttpServer server({reply});
    const auto result = DorvadClient::new_(server.url(), "token")->get_workspace_quota("w");
    EXPECT_THAT(result ? "ok" : result.error().message(), StartsWith(expected));
    // One request for each reply: the 301 is not followed, and no failure is tried again.
    EXPECT_EQ(server.requests().size(), 1);
  }
}

TEST(DorvadRecords, WriteTheKeysThatScriptsRelyOn) {
  // Parses the text and writes it again. The first argument only tells the lambda which record
  // type to use.
  const auto reread = []<class T>(T, std::string_view text) {
    return record::to_json(*record::from_json<T>(text));
  };
  // The unknown key "x" is ignored, 04:04:05+01:00 is written as 03:04:05Z in UTC, and the keys
  // come out in the order of the record's description, not of the input.
  EXPECT_EQ(
      reread(Workspace(), R"({"x": [], "created_at": "2026-01-02T04:04:05+01:00", "name": "w"})"),
      R"({"name":"w","created_at":"2026-01-02T03:04:05Z","description":null,)"
      R"("quota_bytes":null,"quota_objects":null,"used_bytes":0,"used_objects":0,)"
      R"("usage_backfilled":false,"tenant_uuid":null,"silo_id":null,"tenant_shard":0,)"
      R"("region":0})");
  // A status is free text, so "odd" survives. The absent secret is left out altogether, while the
  // missing workspace is written as an empty string.
  EXPECT_EQ(reread(AccessKey(), R"(["AK", "u", "2026-01-02T03:04:05Z", "odd"])"),
            R"({"access_key_id":"AK","user":"u","created_at":"2026-01-02T03:04:05Z",)"
            R"("status":"odd","workspace":""})");
}

TEST(RepairStatus, TakesEachOfThreeCountsOnce) {
  // Ends in a metric name and a space, so that each case only adds the value. The lines with a 9
  // would count as duplicates if comments or labelled samples were taken; "1e3" is read as 1000
  // and the timestamp after it is ignored.
  const std::string others =
      "# HELP dorvas3_repair_pass_in_flight 9\r\n"
      " dorvas3_repair_pass_duration_seconds_count\t1e3 1700000000\n"
      "dorvas3_repair_pass_in_flight{node=\"a\"} 9\n"
      "dorvas3_repair_pass_in_flight -0\n"
      "dorvas3_replication_underreplicated_gauge ";
  EXPECT_EQ(*parse_repair_status(others + "18446744073709551616"),
            (RepairStatus{UINT64_MAX, 0, 1000}));

  // With nothing added the last name has no value, so its line is skipped and the metric counts as
  // missing. 1e20 is a whole number, but lies above 2^64, about 1.8e19.
  const std::pair<std::string, std::string> cases[] = {
      {"", "missing underreplicated metric"},
      {"abc", "underreplicated metric is not numeric"},
      {"1.5", "is not a non-negative integer"},
      {"-1", "is not a non-negative integer"},
      {"NaN", "is not a non-negative integer"},
      {"1e20", "is not a non-negative integer"},
      {"1\ndorvas3_repair_pass_in_flight 1", "duplicate repair pass in flight metric"},
  };
  for (const auto& [rest, expected] : cases) {
    EXPECT_THAT(parse_repair_status(others + rest).error().message(), HasSubstr(expected));
  }
}

}  // namespace
}  // namespace corvel::dorvad
