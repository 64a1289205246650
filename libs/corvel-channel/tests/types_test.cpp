/*
 * Checks the readers of the channel documents against one sample manifest and a few inline arrays.
 * Most cases edit the sample as text, parse it, and compare either the rewritten JSON or the error
 * message. `outcome` flattens a result to one string, so that successes and failures fit in one
 * table.
 */
#include "corvel-channel/types.hpp"

#include <gmock/gmock.h>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-channel/errors.hpp"
#include "corvel-record/json.hpp"

namespace corvel::channel {
namespace {

using ::testing::HasSubstr;

std::string stable() {
  return *read_file("tests/stable.json");
}

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : result.error().message();
}

TEST(Manifest, IsWrittenInOneNormalForm) {
  // Upper-case letters in the scheme and host, and the default port of HTTPS, must vanish when the
  // URL is written again.
  auto loose = replace_all(stable(), "https://releases.corvel.example",
                           "HTTPS://Releases.corvel.example:443");
  // 09:00 at +01:00 is 08:00 UTC, and `.25` must come back padded to `.250`.
  loose = replace_all(loose, "08:00:00.250Z", "09:00:00.25+01:00");
  // One edit covers two rules: an unknown field is ignored, and an absent `revision` is written as
  // `null`.
  loose = replace_all(loose, R"("revision": null)", R"("from_the_future": [{}])");

  EXPECT_EQ(record::to_json_pretty(*parse_channel(loose)) + '\n', stable());
}

TEST(Manifest, IsRefusedWhenMalformedOrTooNew) {
  // Schema is bounded only from above, so 0 passes. The row with two `schema` fields shows that a
  // decoding error is reported before the version is judged.
  const struct {
    std::string from, to, expected;
  } edits[] = {
      {R"("schema": 1)", R"("schema": 0)", "ok"},
      {R"("schema": 1)", R"("schema": 2)", "schema is 2, this client only understands up to 1"},
      {R"("schema": 1)", R"("schema": 2, "schema": 2)", "manifest: duplicate field `schema`"},
      {"data_format_min_read", "renamed", "missing field `data_format_min_read` at line"},
      {R"("corveladm": {})", R"("corveladm": null)", "invalid type: null"},
      {"https://releases.corvel.example/node", "node", "relative URL without a base"},
  };
  for (const auto& [from, to, expected] : edits) {
    const auto result = parse_channel(replace_all(stable(), from, to));
    EXPECT_THAT(outcome(result), HasSubstr(expected));
    // Whichever stage refuses the document, the caller must be able to find a `ParseError` in the
    // result.
    EXPECT_TRUE(result || result.error().find<ParseError>());
  }
}

TEST(Manifest, TheOtherDocumentsHaveTheSameGateAndArrayForm) {
  // The inner array stops after the publisher: `manifest_sha256` may be left off the end.
  const auto index = parse_revision_index(
      R"(["edge", 1, "2026-01-01T00:00:00Z", [["r1", "2026-01-01T00:00:00Z", "me"]]])");
  EXPECT_EQ(index->revisions.at(0).revision, "r1");

  // The list of revisions is missing here, yet the array decodes because that field has a default;
  // only then can the version be refused.
  EXPECT_THAT(outcome(parse_revision_index(R"(["edge", 7, "2026-01-01T00:00:00Z"])")),
              HasSubstr("schema is 7"));
  EXPECT_THAT(outcome(parse_cli_manifest(R"(["edge", 7, "2026-01-01T00:00:00Z", "me", "s"])")),
              HasSubstr("schema is 7"));
  EXPECT_THAT(outcome(parse_cli_manifest(R"(["edge"])")),
              HasSubstr("invalid length 1, expected struct CliManifest with 6 elements"));
}

TEST(Manifest, ContractsAndApiVersionsAreJudgedOnRequest) {
  // With both numbers at zero, the write version is the one reported.
  const std::pair<DataFormatContract, std::string> contracts[] = {
      {{3, 3}, "ok"},
      {{0, 0}, "write version must be greater than zero"},
      {{1, 0}, "minimum readable version must be greater than zero"},
      {{3, 5}, "minimum readable version 5 exceeds write version 3"},
  };
  for (const auto& [contract, expected] : contracts) {
    EXPECT_THAT(outcome(contract.validate()), HasSubstr(expected));
  }

  const FleetApiCompat api{.serves = {"v1", "v2"}, .speaks = {"v3"}};
  EXPECT_TRUE(api.serves_any({"v9", "v2"}));
  // Versions match by case, and `v3` is only spoken, not served.
  EXPECT_FALSE(api.serves_any({"V1", "v3"}));
}

}  // namespace
}  // namespace corvel::channel
