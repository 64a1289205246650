/*
 * Checks the two text forms a sample can take. The first tests write samples and datums as JSON
 * and read them back, including input that has to be refused. The rest cover the Prometheus
 * helpers, first against literal strings and then by piping a small exposition through `promtool`,
 * which therefore has to be installed where the tests run.
 */
#include "corveld-metrics/sample.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corveld-metrics/prometheus.hpp"
#include "fixtures.hpp"

namespace corvel::metrics {
namespace {

using namespace testing;
using ::testing::HasSubstr;

TEST(Sample, WritesIdentityWithoutAbsentMembersAndReadsItBack) {
  auto sample = counter(T0, 7, {.cn_id = id(1), .series = "user", .device = "c1t2d0"});
  const auto json = record::to_json(sample);
  EXPECT_EQ(json,
            fmt::format(R"({{"schema":"corvel.cpu","identity":{{"cn_id":"{}","series":"user",)"
                        R"("device":"c1t2d0"}},"timestamp":"2026-12-21T00:00:00Z",)"
                        R"("datum":{{"kind":"cumulative_u64","value":7}}}})",
                        id(1).to_string()));
  auto read = record::from_json<Sample>(json).value();
  EXPECT_EQ(read.identity.device, "c1t2d0");
  EXPECT_EQ(read.identity.series, "user");

  // A null member reads as absent and an unknown one is skipped, so both are gone when the
  // identity is written again.
  auto nulls = record::from_json<SampleIdentity>(
      fmt::format(R"({{"tenant_id":null,"cn_id":"{}","extra":1}})", id(1).to_string()));
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_EQ(record::to_json(*nulls), fmt::format(R"({{"cn_id":"{}"}})", id(1).to_string()));
}

// Member order does not matter, but the kind must match exactly and the value must fit it: 2.5 and
// -1 are refused for an unsigned counter.
TEST(Datum, ReadsOnlyItsThreeKinds) {
  EXPECT_EQ(record::from_json<Datum>(R"({"value":3,"kind":"gauge_f64"})")->as_double(), 3.0);
  EXPECT_TRUE(record::from_json<Datum>(R"({"kind":"gauge_u64","value":3})")->is<Datum::GaugeU64>());
  for (auto bad :
       {R"({"kind":"gauge","value":1})", R"({"kind":"counter","value":1})",
        R"({"kind":"cumulative_u64","value":2.5})", R"({"kind":"cumulative_u64","value":-1})",
        R"({"kind":"gauge_f64"})", R"({"value":1})"}) {
    EXPECT_FALSE(record::from_json<Datum>(bad)) << bad;
  }
  EXPECT_THAT(
      record::from_json<Datum>(R"({"kind":"gauge_u64","value":1,"value":2})").error().message(),
      HasSubstr("duplicate field `value`"));
  EXPECT_THAT(record::from_json<Sample>(
                  R"({"schema":"s","identity":{"cn_id":"00000000-0000-0000-0000-000000000000"},)"
                  R"("timestamp":"2026-12-21T00:00:00Z"})")
                  .error()
                  .message(),
              HasSubstr("missing field `datum`"));
  // An empty list is a valid batch, while leaving the list out is an error.
  EXPECT_TRUE(record::from_json<SampleBatch>(R"({"samples":[]})"));
  EXPECT_FALSE(record::from_json<SampleBatch>("{}"));
  // The width is accepted but has no effect: the 19-character name comes back without padding.
  EXPECT_EQ(fmt::format("{:>30}", SchemaName{"corvel.cpu_per_zone"}), "corvel.cpu_per_zone");
}

TEST(Prometheus, EscapesLabelsAndNamesMetrics) {
  EXPECT_EQ(escape_label("plain é\r\t"), "plain é\r\t");
  EXPECT_EQ(escape_label("\\"), "\\\\");
  // The input here is a backslash followed by the letter n. Doubling the backslash keeps it
  // distinct from a real newline, which becomes a single backslash and n below.
  EXPECT_EQ(escape_label("\\n"), "\\\\n");
  EXPECT_EQ(escape_label("\""), "\\\"");
  EXPECT_EQ(escape_label("\n"), "\\n");

  EXPECT_EQ(prom_metric_name("corvel.cpu_per_zone", ""), "corvel_cpu_per_zone");
  // A non-empty series is appended between "_" and "_ns", with its dashes and dots turned into
  // underscores. In the schema part only the dots change, which is why "a-b" keeps its dash in the
  // next case.
  EXPECT_EQ(prom_metric_name("a.b", "x-y.z"), "a_b_x_y_z_ns");
  EXPECT_EQ(prom_metric_name("a-b", "-"), "a-b___ns");
  EXPECT_EQ(prom_metric_name("", "x"), "_x_ns");
}

/// An exposition of one sample a label, as a scrape endpoint would serve it.
std::string exposition(std::string_view name, const std::vector<std::string>& labels, bool escape) {
  std::string text = fmt::format("# HELP {0} Time per mode.\n# TYPE {0} gauge\n", name);
  for (size_t i = 0; i < labels.size(); ++i) {
    // The index in `n` makes each line a series of its own, even if two labels were equal.
    text += fmt::format("{}{{mode=\"{}\",n=\"{}\"}} 1\n", name,
                        escape ? escape_label(labels[i]) : labels[i], i);
  }
  return text;
}

TEST(Prometheus, PromtoolAcceptsTheEscapedExposition) {
  const std::vector<std::string> labels = {"plain",      "say \"hi\"", "C:\\dir\\n",
                                           "two\nlines", "tab\tand é", "\\"};
  // The exit status is left to the callers, because the second check below expects the linter to
  // complain about a well-formed text.
  auto check = [](const std::string& text) {
    return run_process({.argv = {"promtool", "check", "metrics"}, .input = text, .timeout = 60s})
        .value();
  };
  auto checked = check(exposition(prom_metric_name("corvel.cpu_per_zone", ""), labels, true));
  EXPECT_TRUE(checked.status.success()) << checked.out << checked.err;

  // A name with a series label ends in "_ns", which the linter frowns on but the format allows.
  checked = check(exposition(prom_metric_name("corvel.cpu_per_zone", "user-mode"), labels, true));
  EXPECT_THAT(checked.out + checked.err, HasSubstr("should not contain abbreviated units"));
  EXPECT_THAT(checked.out + checked.err, ::testing::Not(HasSubstr("parsing error")));

  // Without escaping, the quote in `say "hi"` ends the label value early. This shows that the
  // first check passes because of `escape_label` and not because the parser is lenient.
  checked = check(exposition(prom_metric_name("corvel.cpu_per_zone", ""), labels, false));
  EXPECT_THAT(checked.out + checked.err, HasSubstr("text format parsing error"));
}

}  // namespace
}  // namespace corvel::metrics
