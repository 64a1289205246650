/*
 * Tests how the reports of several realizers are combined into one view and how a single report is
 * read from JSON. from_rows takes the desired generation and the rows, and gives the applied
 * generation with the rows in sorted order. The row messages serve as labels, so that the order
 * can be checked without comparing whole rows.
 */
#include "corveld-store/base/realization.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::store {
namespace {

// The two ids differ in their first byte, so LOW sorts before HIGH; the expected order of the cn
// rows rests on this.
const Uuid LOW = *Uuid::parse("00000000-0000-4000-8000-000000000001");
const Uuid HIGH = *Uuid::parse("ff000000-0000-4000-8000-000000000001");

// The report time is fixed at one second after the epoch, which JSON shows as
// 1970-01-01T00:00:01Z. An empty message becomes no message at all.
Realization row(RealizerId realizer, uint64_t generation, RealizationStatus status,
                std::string message = "") {
  return {.realizer = realizer,
          .generation = generation,
          .status = status,
          .last_reported_at = Time::from_unix(1),
          .message = message.empty() ? std::nullopt : std::optional(message)};
}

TEST(Realization, TheViewOfTheRows) {
  using S = RealizationStatus;
  const RealizerId cn_low = RealizerId::Cn{LOW}, cn_high = RealizerId::Cn{HIGH},
                   edge = RealizerId::EdgeCluster{LOW};

  auto empty = RealizedNetworkState::from_rows(4, {});
  EXPECT_EQ(record::to_json(empty),
            R"({"desired_generation":4,"applied_generation":null,"realizations":[]})");

  // The applied generation is the highest among Applied rows: in the first case 5 and 6 are
  // applied and 7 failed, giving 6. With no Applied row there is none. It is not capped at the
  // desired 4, as the row at 40 shows. Cn rows come before edge clusters, then lower ids first,
  // and rows of the same realizer keep their given order even when the generation falls from 1 to
  // 0.
  const struct {
    std::vector<Realization> rows;
    std::optional<uint64_t> applied;
    std::vector<std::string> order;
  } cases[] = {
      {{row(edge, 7, S::Failed, "e"), row(cn_high, 6, S::Applied, "h"),
        row(cn_low, 5, S::Applied, "l")},
       6,
       {"l", "h", "e"}},
      {{row(cn_low, 9, S::Accepted), row(edge, 12, S::Failed)}, std::nullopt, {"", ""}},
      {{row(cn_low, 3, S::Applied), row(cn_high, 5, S::Applied), row(edge, 9, S::Accepted)}, 5, {}},
      {{row(cn_low, 40, S::Applied)}, 40, {}},
      {{row(cn_low, 1, S::Applied, "first"), row(cn_low, 0, S::Failed, "second")},
       1,
       {"first", "second"}},
      {{row(cn_low, UINT64_MAX, S::Applied)}, UINT64_MAX, {}},
  };
  for (const auto& [rows, applied, order] : cases) {
    auto view = RealizedNetworkState::from_rows(4, rows);
    EXPECT_EQ(view.desired_generation, 4u);
    EXPECT_EQ(view.applied_generation, applied);
    EXPECT_EQ(view.realizations.size(), rows.size());
    // Cases with an empty order have only their row count checked.
    for (size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(view.realizations[i].message.value_or(""), order[i]);
  }
  // The first argument is a starting value that rows can raise but not lower: 8 stays 8 beside a
  // row applied at 5.
  EXPECT_EQ(applied_generation(8, {row(cn_low, 5, S::Applied)}), 8u);
  EXPECT_EQ(applied_generation(std::nullopt, {row(cn_low, 5, S::Failed)}), std::nullopt);
}

TEST(Realization, Readers) {
  const auto read = [](std::string_view json) {
    auto realization = record::from_json<Realization>(json);
    return realization ? record::to_json(*realization) : realization.error().message();
  };
  const std::string written =
      R"({"realizer":{"kind":"edge_cluster","id":"00000000-0000-4000-8000-000000000001"},)"
      R"("generation":0,"status":"applied","last_reported_at":"1970-01-01T00:00:01Z",)"
      R"("message":null})";
  EXPECT_EQ(read(written), written);
  // A missing message reads the same as null, and the order of the realizer's fields does not
  // matter.
  EXPECT_EQ(read(R"({"realizer":{"id":"00000000-0000-4000-8000-000000000001","kind":"edge_cluster"},
                     "generation":0,"status":"applied","last_reported_at":"1970-01-01T00:00:01Z"})"),
            written);

  // Each pair swaps one fragment of the valid JSON, so a refusal can only come from that field.
  // The first half must occur in the text exactly, or replace throws on the failed find. The last
  // generation is one above UINT64_MAX.
  const std::pair<std::string, std::string> refused[] = {
      {R"("status":"applied")", R"("status":"Applied")"},
      {R"("kind":"edge_cluster")", R"("kind":"edge-cluster")"},
      {R"("generation":0)", R"("generation":-1)"},
      {R"("generation":0)", R"("generation":1.5)"},
      {R"("generation":0)", R"("generation":18446744073709551616)"},
      {R"("last_reported_at":"1970-01-01T00:00:01Z")", R"("last_reported_at":"yesterday")"},
  };
  for (const auto& [from, to] : refused) {
    auto json = written;
    json.replace(json.find(from), from.size(), to);
    EXPECT_FALSE(record::from_json<Realization>(json)) << json;
  }
  EXPECT_EQ(RealizerId(RealizerId::EdgeCluster{HIGH}).kind_tag(), "edge_cluster");
  EXPECT_EQ(RealizerId(RealizerId::Cn{HIGH}).id(), HIGH);
}

}  // namespace
}  // namespace corvel::store
