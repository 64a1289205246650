/*
 * Checks how raw paths are split and decoded, and how a method and path resolve either to an
 * operation with its leftover segments or to the error a client would get. The tests share one
 * router over a default context, because they only ask where a request would go and run no
 * handler.
 */
#include "corvel-setupd/service/http/router.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd {
namespace {

using api::Operation;

const Router& router() {
  static const Router shared(std::make_shared<Ctx>(), bind_operations());
  return shared;
}

TEST(Router, PathsAreDecodedBySegment) {
  EXPECT_EQ(decoded_segments("//v1//status/"), (std::vector<std::string>{"v1", "status"}));
  // Splitting comes before decoding, so %2F stays inside its segment as "a/b" and %2E%2E comes out
  // as the plain text "..", not as a step upwards.
  EXPECT_EQ(decoded_segments("/assets/a%2Fb/%2E%2E"),
            (std::vector<std::string>{"assets", "a/b", ".."}));
  // The last one decodes to the byte 0xff, which is not valid UTF-8.
  for (const char* bad : {"/v1/%", "/v1/%4", "/v1/%zz", "/v1/%ff"})
    EXPECT_FALSE(decoded_segments(bad)) << bad;
}

TEST(Router, RefusalsOfTheRouter) {
  struct Case {
    std::string_view method, path;
    int status;
    std::string_view message, allow;
  };
  // The last row decodes to the single segment "v1/status", which matches no route although
  // "/v1/status" does.
  const Case cases[] = {
      {"GET", "/v1/nothing", 404, "Not Found", ""},
      {"GET", "/v1/nothing/else", 404, "Not Found", ""},
      {"GET", "/v1/pair", 405, "Method Not Allowed", "POST"},
      {"PUT", "/v1/status", 405, "Method Not Allowed", "GET"},
      {"GET", "/v1/st%zztus", 400, "invalid path encoding", ""},
      {"GET", "/v1%2Fstatus", 404, "Not Found", ""},
  };
  for (const Case& c : cases) {
    const auto routed = router().route(c.method, c.path);
    const auto* refused = std::get_if<api::HttpError>(&routed);
    ASSERT_NE(refused, nullptr) << c.path;
    EXPECT_EQ(refused->status, c.status) << c.path;
    EXPECT_EQ(refused->external, c.message) << c.path;
    if (!c.allow.empty()) {
      ASSERT_EQ(refused->headers.size(), 1u);
      EXPECT_EQ(refused->headers[0], (std::pair<std::string, std::string>{"allow", c.allow}));
    }
  }
}

TEST(Router, RoutesFindTheirRowsAndTheAssetsTheirSegments) {
  const auto status = router().route("GET", "/v1//status");
  ASSERT_TRUE(std::holds_alternative<Routed>(status));
  EXPECT_EQ(std::get<Routed>(status).operation, Operation::Status);
  EXPECT_EQ(std::get<Routed>(router().route("GET", "/")).operation, Operation::Index);

  const auto asset = std::get<Routed>(router().route("GET", "/assets/js/a%2Fb.js"));
  EXPECT_EQ(asset.operation, Operation::Asset);
  EXPECT_EQ(asset.rest, (std::vector<std::string>{"js", "a/b.js"}));
  // The bare prefix still routes to the operation, with no segments left over.
  EXPECT_TRUE(std::get<Routed>(router().route("GET", "/assets/")).rest.empty());
  EXPECT_TRUE(Router::takes_body(Operation::Pair));
  EXPECT_FALSE(Router::takes_body(Operation::ApplyEvents));
}

}  // namespace
}  // namespace corvel::setupd
