/*
 * Checks lookups in a three-entry page table through Frontend, and the replies that index_reply
 * and asset_reply build from it. The tests that need entries share the constant PAGE, while the
 * last one builds a Frontend over an empty span. Refusals are checked by the kind of error they
 * carry as well as by its text.
 */
#include "corvel-setupd/service/page.hpp"

#include <gtest/gtest.h>

namespace corvel::setupd {

extern const std::span<const PageFile> TEST_PAGE;

namespace {

const Frontend PAGE{TEST_PAGE};

TEST(Page, TableIsSortedAndLookupIsExact) {
  // Stops the test on a table of another size, since indexing a span past its end is undefined.
  ASSERT_EQ(TEST_PAGE.size(), 3u);
  EXPECT_EQ(TEST_PAGE[0].path, "assets/app.css");
  EXPECT_EQ(TEST_PAGE[2].path, "index.html");
  EXPECT_NE(PAGE.get("index.html"), nullptr);
  // A backslash is accepted as a separator, though entry 0 spells its path with a slash.
  EXPECT_NE(PAGE.get("assets\\app.js"), nullptr);
  for (const char* miss : {"Index.html", "/index.html", "./index.html", "", "assets//app.js"})
    EXPECT_EQ(PAGE.get(miss), nullptr) << miss;
}

TEST(Page, IndexAndAssetsCarryTheirHeaders) {
  const auto index = index_reply(PAGE);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, TEST_PAGE[2].content);
  ASSERT_EQ(index->headers.size(), 6u);
  EXPECT_EQ(index->headers[0].second, "text/html; charset=utf-8");
  EXPECT_EQ(index->headers[1].second, "no-store");
  EXPECT_EQ(index->headers[5],
            (std::pair<std::string, std::string>{"referrer-policy", "no-referrer"}));

  const auto script = asset_reply(PAGE, {.path = {"app.js"}});
  ASSERT_TRUE(script);
  EXPECT_EQ(script->headers[0].second, "text/javascript");
  EXPECT_EQ(script->headers[1].second, "public, max-age=31536000, immutable");
  EXPECT_EQ(asset_reply(PAGE, {.path = {"app.css"}})->headers[0].second, "text/css");
}

TEST(Page, AssetRouteRefusesWhatIsNoAsset) {
  // The first entry is a path with no segments at all. The explicit length 7 keeps the NUL and the
  // text after it; without it the string would end at "app".
  const std::vector<std::vector<std::string>> refused = {{},
                                                         {"."},
                                                         {".."},
                                                         {"a/b"},
                                                         {"app.js\\"},
                                                         {std::string("app\0.js", 7)},
                                                         {"..", "index.html"},
                                                         {"missing.js"}};
  for (const auto& path : refused) {
    const auto reply = asset_reply(PAGE, {.path = path});
    ASSERT_FALSE(reply);
    const auto* error = reply.error().find<api::HttpError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status, 404);
    EXPECT_EQ(error->external, "no such file");
  }
}

TEST(Page, ABuildWithoutThePageAnswersIndexWithAnInternalError) {
  const Frontend empty{std::span<const PageFile>{}};
  const auto reply = index_reply(empty);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "this build of corvel-setupd carries no installer page");
  // With no HttpError inside, this failure stays distinct from the 404 that a refused asset
  // carries.
  EXPECT_EQ(reply.error().find<api::HttpError>(), nullptr);
}

}  // namespace
}  // namespace corvel::setupd
