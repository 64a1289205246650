/*
 * Checks the exact text a summary is hashed over and the digest taken from it. One fixed content
 * is serialized, hashed, sealed, and read back and hashed again, so an unchanged digest shows that
 * the rewritten text came out the same. The last test covers the order of datasets, since list
 * order is part of that text.
 */
#include "corveld-metering/summary.hpp"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"

namespace corvel::metering {
namespace {

using testing::HasSubstr;
using testing::Not;

const Time PERIOD = Time::parse("2026-12-21T13:00:00Z").value();

// The scan finishes at 1 ns, before its start at 1 us. That does no harm here because these tests
// serialize and hash the content without validating it.
MeteringSummaryContent content() {
  return {
      .source = {.record_schema_version = 4,
                 .sha256 = std::string(64, 'f'),
                 .size_bytes = 1,
                 .period_start = PERIOD,
                 .created_at = PERIOD + 250ms},
      .coverage = {.scans = {{.started_at = PERIOD + 1us, .finished_at = PERIOD + 1ns}}},
      .runs = {{.state = "a\tb\"é\x01\x7f/", .datasets = {{.name = "zones/x"}}}},
  };
}

TEST(SummaryContent, WritesTheCanonicalBytes) {
  auto bytes = canonical_bytes(content());
  // Fractions take the fewest groups of three digits that hold the value: none for a whole second,
  // three for 250 ms, six for 1 us, nine for 1 ns.
  EXPECT_THAT(bytes, HasSubstr(R"("period_start":"2026-12-21T13:00:00Z",)"
                               R"("created_at":"2026-12-21T13:00:00.250Z"})"));
  EXPECT_THAT(bytes, HasSubstr(R"("cn_boot_time":null,"started_at":"2026-12-21T13:00:00.000001Z",)"
                               R"("finished_at":"2026-12-21T13:00:00.000000001Z")"));
  // Tab, quote and 0x01 are escaped, while é, 0x7f and the slash go out as they are.
  EXPECT_THAT(bytes, HasSubstr("\"state\":\"a\\tb\\\"\u00e9\\u0001\x7f/\""));
  EXPECT_THAT(bytes,
              HasSubstr(R"("cpu_cap":null,"memory_bytes":null,"datasets":[{"name":"zones/x",)"
                        R"("path":null,"kind":"filesystem","volsize_bytes":null,)"));
  EXPECT_THAT(bytes, HasSubstr(R"("billing_id":null,)"));
  EXPECT_THAT(bytes, Not(HasSubstr("silo_id")));
  EXPECT_THAT(bytes, Not(HasSubstr("errors")));
  // Holds only as long as no value in content() contains a space.
  EXPECT_THAT(bytes, Not(HasSubstr(" ")));
  EXPECT_FALSE(bytes.ends_with('\n'));

  auto with_error = content();
  with_error.errors.push_back({.category = MeteringErrorCategory::InvalidUuid});
  EXPECT_THAT(canonical_bytes(with_error),
              HasSubstr(R"(,"errors":[{"minute_of_period":0,"error_ordinal":0,"vm_uuid":null,)"
                        R"("category":"invalid_uuid"}]})"));
}

TEST(SummaryContent, DigestIsTheSha256OfTheCanonicalBytes) {
  auto bytes = canonical_bytes(content());
  // sha256sum reads standard input and prints the digest followed by two spaces and "-", hence the
  // suffix in the comparison.
  auto sum = run_process({.argv = {"sha256sum"}, .input = bytes, .timeout = 60s}).value();
  ASSERT_TRUE(sum.status.success());
  EXPECT_EQ(summary_digest(content()) + "  -\n", sum.out);

  auto summary = MeteringSummary::seal(content());
  EXPECT_EQ(summary.summary_sha256, summary_digest(content()));
  EXPECT_EQ(record::to_json(summary),
            R"({"content":)" + bytes + R"(,"summary_sha256":")" + summary.summary_sha256 + "\"}");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SummaryContent, ReadingBackKeepsTheDigestOnlyForTheSameBytes) {
  const auto original = summary_digest(content());
  auto json = canonical_bytes(content());
  EXPECT_EQ(summary_digest(record::from_json<MeteringSummaryContent>(json).value()), original);

  // Edits a fresh copy of json at the last match of from. The text must occur, or rfind returns
  // npos and std::string::replace throws.
  auto replace = [&](std::string_view from, std::string_view to) {
    std::string text = json;
    text.replace(text.rfind(from), from.size(), to);
    return text;
  };
  auto with_empty_errors = json;
  // Goes in just before the closing brace. Writing drops an empty list again, so the digest stays.
  with_empty_errors.insert(with_empty_errors.size() - 1, R"(,"errors":[])");
  EXPECT_EQ(summary_digest(record::from_json<MeteringSummaryContent>(with_empty_errors).value()),
            original);

  // The last "}]}" closes the run, the runs list and the content, so the null becomes a member of
  // the run and reads as absent.
  EXPECT_EQ(summary_digest(
                record::from_json<MeteringSummaryContent>(replace("}]}", R"(,"silo_id":null}]})"))
                    .value()),
            original);

  // The producer's digest covers the bytes it wrote; what the reader drops or rewrites shows.
  for (auto changed : {replace(R"("size_bytes":1,)", R"("size_bytes":1,"extra":2,)"),
                       replace("13:00:00.250Z", "14:00:00.250+01:00"),
                       replace("13:00:00.250Z", "13:00:00.250000Z"),
                       replace(R"("kind":"filesystem")", R"("kind":"pool")")}) {
    auto read = record::from_json<MeteringSummaryContent>(changed);
    ASSERT_TRUE(read) << read.error().message();
    // Each edit parses but is not written back as received: 14:00:00.250+01:00 is the same instant
    // as 13:00:00.250Z, yet different text.
    EXPECT_NE(summary_digest(*read), sha256_hex(changed)) << changed;
  }
}

TEST(CanonicalizeDatasets, SortsByEveryMemberAbsentFirst) {
  using enum MeteringDatasetKind;
  std::vector<MeteringDataset> datasets = {
      {.name = "b"},
      {.name = "a", .path = "/dev/x", .kind = Volume},
      {.name = "a", .path = "/dev/x", .kind = Filesystem, .used_bytes = 2},
      {.name = "a", .path = "/dev/x", .kind = Filesystem, .used_bytes = 1},
      {.name = "a", .kind = Volume},
      {.name = "a", .path = "/dev/x", .kind = Filesystem},
  };
  auto once = datasets;
  canonicalize_datasets(once);
  // Within name "a" the absent path leads, then Filesystem with used_bytes absent, 1 and 2, then
  // Volume; "b" closes the list.
  EXPECT_EQ(record::to_json(once),
            record::to_json(std::vector<MeteringDataset>{datasets[4], datasets[5], datasets[3],
                                                         datasets[2], datasets[1], datasets[0]}));
  auto twice = once;
  canonicalize_datasets(twice);
  EXPECT_EQ(twice, once);
}

}  // namespace
}  // namespace corvel::metering
