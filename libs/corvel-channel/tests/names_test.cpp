/*
 * Pins the names that are derived from URLs: the channel of a manifest, the address of one of its
 * revisions, and the key of a mirrored artifact. Rows pair an input with its expected name. `<<
 * url` prints the row that failed.
 */
#include "corvel-channel/names.hpp"

#include <gtest/gtest.h>

namespace corvel::channel {
namespace {

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

TEST(Names, AChannelIsNamedByItsUrl) {
  EXPECT_EQ(channel_name(std::nullopt), "dc");
  for (auto [url, name] : Cases{
           {"https://h/channels/old/channels/edge.json.json", "edge"},
           {"https://h/channels/a/b.json", "a/b"},
           {"https://h/channels/edge.json?x", "edge.json?x"},
           {"https://h/channels/.json", "stable"},
           {"https://h/edge.json", "stable"},
       }) {
    EXPECT_EQ(channel_name(url), name) << url;
  }
}

TEST(Names, ARevisionIsOneHarmlessSegment) {
  EXPECT_TRUE(validate_revision("20260101T0-rc_1.2"));
  for (auto bad : {"", "-a", "..", "a/b", "a b", "é"}) EXPECT_FALSE(validate_revision(bad)) << bad;

  EXPECT_EQ(revision_channel_url("https://h/edge.json", "r1"), "https://h/edge/r1.json");
  // The `.json` ending is matched by case, and a URL without it comes back unchanged.
  EXPECT_EQ(revision_channel_url("https://h/edge.JSON", "r1"), "https://h/edge.JSON");
}

TEST(Names, AMirrorKeyNamesAFileBelowTheBucket) {
  for (auto [url, key] : Cases{
           {"https://h//a//b%20c.tar.gz?x#y", "a/b%20c.tar.gz"},
           {"https://h", "none"},
           {"https://h/a/", "none"},
           {"https://h/../a", "none"},
           {"mailto:a", "none"},
       }) {
    // Dot segments are kept so that the `..` row reaches the key function instead of being
    // resolved away by the parser.
    const auto parsed = http::Url::parse(url, http::Url::DotSegments::Keep);
    EXPECT_EQ(mirror_artifact_key(*parsed).value_or("none"), key) << url;
  }
}

}  // namespace
}  // namespace corvel::channel
