/*
 * Checks how the URL of a channel manifest is chosen and how other URLs are derived from it, how a
 * manifest with a bad signature is refused, and how API versions are read and their refusal
 * recognized. The URL functions work on the text of the manifest URL, whose ".json" ending marks
 * where a revision or an index goes in. The cases are mostly tables of input and expected text,
 * with error messages matched in part where the rest may vary.
 */
#include "corveladm/release/channel.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveladm/release/api_skew.hpp"

namespace corveladm::release {
namespace {

using Opt = std::optional<std::string>;

// An explicit URL comes before a name, and a name before the cluster's URL. A revision replaces
// the ".json" ending: "stable.json" with "r1" becomes "stable/r1.json".
TEST(Channel, TheFirstChoiceWinsAndARevisionNamesItsManifest) {
  const std::string base(default_channel_base());
  // An unset option differs from an empty one: in the second case the empty URL counts as given
  // and wins over the name.
  struct Case {
    Opt url, name, cluster, revision;
    std::string expected;
  } cases[] = {
      {"https://h/c/x.json", "edge", "https://h/c/y.json", {}, "https://h/c/x.json"},
      {"", "edge", {}, {}, ""},
      {{}, "edge", "https://h/c/y.json", {}, base + "/edge.json"},
      {{}, {}, "https://h/channels/stable.json", "r1", "https://h/channels/stable/r1.json"},
      {{}, "a/b", {}, {}, base + "/a/b.json"},
  };
  for (const auto& [url, name, cluster, revision, expected] : cases) {
    EXPECT_EQ(resolve_channel_url(url, name, cluster, revision).value(), expected);
  }
  EXPECT_EQ(setup_default_channel_url(), base + "/edge.json");
}

TEST(Channel, ARevisionIsOneSegmentOfAManifestUrl) {
  // Once, the revision was put into the URL as it came, and a URL that could not take it made
  // the revision vanish without a word.
  for (const auto& [url, revision, message] : {
           // The first two entries fail on the revision, the last two on the URL. The ending is
           // compared with case and at the very end, so ".JSON" and a query after ".json" both
           // fail. The first entry alone spells out std::tuple, from which the braced ones get
           // their type.
           std::tuple{"https://h/c/edge.json", "../x", "--revision ../x"},
           {"https://h/c/edge.json", "a/b", "--revision a/b"},
           {"https://h/c/edge.JSON", "r1", "ends in \".json\""},
           {"https://h/c/edge.json?x=1", "r1", "ends in \".json\""},
       }) {
    const auto resolved = resolve_channel_url(url, {}, {}, revision);
    ASSERT_FALSE(resolved) << url;
    EXPECT_NE(resolved.error().joined().find(message), std::string::npos)
        << resolved.error().joined();
  }
  // With no choice at all this is an error and not a silent fallback; the default has its own
  // function, setup_default_channel_url.
  EXPECT_NE(resolve_channel_url({}, {}, {}, {}).error().message().find("no release channel"),
            std::string::npos);
}

TEST(Channel, TheLayoutsUrls) {
  EXPECT_EQ(revision_index_url("https://h/channels/edge.json"),
            "https://h/channels/edge/index.json");
  // Unlike a revision, the index does not require the ".json" ending: it is cut off if present,
  // and any other text is kept whole.
  EXPECT_EQ(revision_index_url("abc"), "abc/index.json");
  EXPECT_EQ(revision_index_url(".json"), "/index.json");
  EXPECT_EQ(revision_index_url("https://h/channels/"), "https://h/channels//index.json");

  // Trailing slashes of the endpoint are dropped, and without an upstream the channel is called
  // "dc".
  EXPECT_EQ(in_cluster_manifest_url("E///", "B", {}), "E/B/channel/channels/dc.json");
  // The name is taken from behind "/channels/" with repeated ".json" endings removed. An empty
  // name, or a URL without that segment, gives "stable".
  for (const auto& [upstream, name] : {std::pair{"https://h/channels/edge.json", "edge"},
                                       {"https://h/channels/edge.json.json", "edge"},
                                       {"https://h/channels/.json", "stable"},
                                       {"https://h/elsewhere.json", "stable"}}) {
    EXPECT_EQ(in_cluster_manifest_url("E", "B", std::string(upstream)),
              fmt::format("E/B/channel/channels/{}.json", name));
  }
}

TEST(Channel, OnlyAKnownKeySignsAManifest) {
  const auto refused = verify_channel_signature("{}", "not a signature", {});
  EXPECT_EQ(refused.error().joined(),
            "channel signature did NOT verify against the publisher pubkey");
  // An unusable extra key and a signature that is not UTF-8 still end in the ordinary refusal. The
  // message names the cluster's key as soon as an extra key is passed.
  const auto with_extra = verify_channel_signature("{}", "\xff", {"not a key"});
  EXPECT_EQ(with_extra.error().joined(),
            "channel signature did NOT verify against the publisher pubkey or the cluster's DC "
            "channel-signing key");
}

TEST(ApiSkew, ReadsWhatABuildPrints) {
  EXPECT_EQ(ApiVersions::read(R"( {"admin":"2026111700.0.0","other":1} )").value().admin,
            "2026111700.0.0");
  EXPECT_EQ(ApiVersions::read(R"(["2026111700.0.0"])").value().admin, "2026111700.0.0");
  // The refused forms are empty or trailing text, a missing or repeated member, a value that is no
  // string, an array whose length is not one, and null.
  for (const auto* bad : {"", "{}", R"({"admin":1})", R"({"admin":"a"} x)", "[]", R"(["a","b"])",
                          R"({"admin":"a","admin":"b"})", "null"}) {
    EXPECT_FALSE(ApiVersions::read(bad)) << bad << " reads as " << ApiVersions::read(bad)->admin;
  }
}

// The message must begin with the phrase, in the same case; what follows it does not matter.
TEST(ApiSkew, KnowsARefusalOfTheVersion) {
  const std::string phrase = "server does not support this API version";
  auto message = [](record::Value value) {
    record::Value body;
    body.set("message", std::move(value));
    return body;
  };
  EXPECT_TRUE(refused(message(phrase + ": 2099")));
  EXPECT_TRUE(refused(message(phrase)));
  EXPECT_FALSE(refused(message("Server does not support this API version")));
  EXPECT_FALSE(refused(message("the " + phrase)));
  // The phrase has 40 characters, so this cuts off its last letter.
  EXPECT_FALSE(refused(message(phrase.substr(0, 39))));
  EXPECT_FALSE(refused(message(record::Value::integer(1))));
  // The phrase has to be in the "message" member; a bare string that holds it does not count.
  EXPECT_FALSE(refused(record::Value(phrase)));
  EXPECT_FALSE(refused(record::Value()));
}

}  // namespace
}  // namespace corveladm::release
