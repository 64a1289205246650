/*
 * Walks paged listings against a local HTTP server that answers with prepared pages. The tests pin
 * down when a walk goes on, when it ends, and which errors carry the caller's context. They use
 * the VPC listing as the example, with a page limit of 2.
 */
#include <gmock/gmock.h>

#include "corvel-admin-client/vpc.hpp"
#include "corvel-record/json.hpp"
#include "support/http_server.hpp"

namespace corvel::admin {
namespace {

using client::Cursor;
using client::Walk;
using testing::HttpServer;

// Without `next_page` the page is the last one, which ends the walk.
testing::Reply page(std::vector<std::string> names, Cursor next_page = {}) {
  ResultsPageForVpc page{.next_page = std::move(next_page)};
  for (auto& name : names) page.items.push_back({.name = std::move(name)});
  return {.body = record::to_json(page)};
}

ops::VpcList listing(const HttpServer& server) {
  return Client::new_with_client(server.url(), http::Client()).vpc_list().limit(2);
}

TEST(Pager, FollowsCursorsPastAnEmptyPage) {
  // The middle page has no rows but does have a cursor, so only a missing cursor may end the walk.
  // The limit is sent again with each cursor.
  HttpServer server({page({"a", "b"}, "1"), page({}, "2"), page({"c"})});
  auto vpcs = listing(server).all_items().value();

  ASSERT_EQ(vpcs.size(), 3);
  EXPECT_EQ(vpcs[2].name, "c");
  EXPECT_EQ(server.requests()[0].target, "/v1/vpcs?limit=2");
  EXPECT_EQ(server.requests()[2].target, "/v1/vpcs?limit=2&page_token=2");
}

TEST(Pager, AVisitorCanEndTheWalk) {
  HttpServer server({page({"a"}, "1"), page({"b"})});
  // A stop counts as success, and page "1" is never asked for.
  EXPECT_TRUE(listing(server).each_page([](std::vector<Vpc>&) { return Walk::Stop; }));
  EXPECT_EQ(server.requests().size(), 1);
}

TEST(Pager, ARepeatedCursorFailsTheWalk) {
  // The third page hands out "1" again. Following it would loop forever, so the cursor is compared
  // with all earlier ones and not just the last, "2".
  HttpServer server({page({"a"}, "1"), page({"b"}, "2"), page({"c"}, "1")});
  EXPECT_EQ(listing(server).all_items({.context = "list"}).error().joined(),
            "list: the server repeated a page cursor");
}

TEST(Pager, TheGuardJudgesFirstAndOnlyRequestsGetTheContext) {
  // The total lives outside the guard, so it adds up over pages.
  size_t total = 0;
  auto at_most_three = [&](size_t rows, const Cursor&) -> Result<> {
    if ((total += rows) > 3) return fail("too many");
    return {};
  };
  const client::Paging paging{.context = "list", .guard = at_most_three};

  // Two rows pass and the next two make 4, over the limit of 3. That second page also repeats
  // cursor "1", yet the guard's error wins, and it comes without "list: ".
  HttpServer endless({page({"a", "b"}, "1")});
  EXPECT_EQ(listing(endless).all_items(paging).error().joined(), "too many");

  // Here the request itself fails, before the guard has rows to judge, so the context is put in
  // front.
  HttpServer broken({{.status = 202}});
  EXPECT_THAT(listing(broken).all_items(paging).error().joined(),
              ::testing::StartsWith("list: Unexpected Response"));
}

}  // namespace
}  // namespace corvel::admin
