// Billing export records: the incomplete-hour policy's bounds and deadlines, the stored forms the
// readers accept, and the comparisons by which the store tells a repeat from a change.
#include "corveld-store/ledger/billing_export.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/ledger/filesystem_metering.hpp"
#include "corveld-store/ledger/metering_records.hpp"

namespace corvel::store {
namespace {

// The deadline counts from the end of the hour it is asked for: for 10:00 and a timeout of 2 it is
// 11:00 plus 2 hours, 13:00, and for 720 it is 721 hours after 10:00. Timeouts of 1 and 721 lie
// just outside the range; they fail validation and get no deadline either.
TEST(BillingExport, PolicyBoundsAndDeadlines) {
  using P = IncompleteBillingPolicy;
  const Time ten = *Time::parse("2026-01-01T10:00:00Z");
  const std::string refused =
      "conflict: hold timeout must be 2 through 720 hours and the policy must be recognized";
  const struct {
    P policy;
    std::string validation;
    std::optional<Time> deadline;
  } cases[] = {
      {P::Hold{}, "ok", std::nullopt},
      {P::Unknown{}, refused, std::nullopt},
      {P::FinalizeObservedAfter{1}, refused, std::nullopt},
      {P::FinalizeObservedAfter{721}, refused, std::nullopt},
      {P::FinalizeObservedAfter{2}, "ok", *Time::parse("2026-01-01T13:00:00Z")},
      {P::FinalizeObservedAfter{720}, "ok", ten + std::chrono::hours(721)},
  };
  for (const auto& c : cases) {
    auto valid = c.policy.validate();
    EXPECT_EQ(valid ? "ok" : valid.error().message(), c.validation);
    EXPECT_EQ(c.policy.deadline(ten), c.deadline);
  }
  // The end of this hour is exactly `INT64_MAX` seconds, so the four hours of timeout no longer
  // fit, and the deadline must be absent rather than wrapped.
  EXPECT_EQ(P{P::FinalizeObservedAfter{4}}.deadline(Time::from_unix(INT64_MAX - 3600)),
            std::nullopt);
}

TEST(BillingExport, StoredFormsTheReadersAccept) {
  // Returns the policy as the reader understood it, or else the error text. `policy` is spliced in
  // before the closing brace, so it must be empty or begin with a comma; the doubled braces are
  // how `fmt` writes single ones.
  auto read_config = [](std::string_view policy) {
    auto config = record::from_json<BillingExportConfig>(fmt::format(
        R"({{"silo_id":"00000000-0000-0000-0000-000000000001","enabled":true,)"
        R"("export_from":"2026-01-01T00:00:00Z","finalization_cursor":"2026-01-01T05:00:00Z",)"
        R"("updated_at":"2026-01-01T00:00:00Z"{}}})",
        policy));
    return config ? record::to_json(config->incomplete_policy) : config.error().message();
  };
  // Some gaps are filled when reading: a config without a policy gets a timeout of four hours, an
  // unrecognised action or trigger becomes `unknown`, and a hold resolution gets zero for its
  // missing counts and versions and null for its missing texts. Others are refused: a storage
  // outcome with an unknown tag or none, a delivery result with two tags, and a variant that lacks
  // one of its fields. The error for the config names `StoredConfig`, not the type asked for.
  const std::pair<std::string, std::string> cases[] = {
      {read_config(""), R"({"action":"finalize_observed_after","timeout_hours":4})"},
      {read_config(R"(,"incomplete_policy":{"action":"hold"})"), R"({"action":"hold"})"},
      {read_config(R"(,"incomplete_policy":{"action":"pause_forever"})"),
       R"({"action":"unknown"})"},
      {read_config(R"(,"incomplete_policy":{"action":"finalize_observed_after"})"),
       "missing field `timeout_hours`"},
      {record::from_json<BillingExportConfig>("1").error().message(),
       "invalid type: integer `1`, expected struct StoredConfig"},
      {record::to_json(*record::from_json<BillingDeliveryResult>(R"("delivered")")),
       R"("delivered")"},
      {record::from_json<BillingDeliveryResult>(
           R"({"retry":{"next_attempt_at":"2026-01-01T00:00:00Z"}})")
           .error()
           .message(),
       "missing field `error`"},
      {record::from_json<BillingDeliveryResult>(
           R"({"retry":{"next_attempt_at":"2026-01-01T00:00:00Z","error":"e"},"exception":{"error":"e"}})")
           .error()
           .message(),
       "expected value"},
      {record::from_json<BillingUsageEventState>(R"("leased")").error().message(),
       "invalid type: unit variant, expected struct variant"},
      {record::to_json(*record::from_json<BillingFinalizationTrigger>(R"("by_robot")")),
       R"("unknown")"},
      {record::to_json(*record::from_json<BillingHoldResolution>(
           R"({"id":"00000000-0000-0000-0000-000000000001","silo_id":"00000000-0000-0000-0000-000000000002",)"
           R"("period_start":"2026-01-01T00:00:00Z","state":"resolving","trigger":"operator",)"
           R"("decided_at":"2026-01-01T05:00:00Z","policy":{"action":"hold"},"snapshot_digest":"s",)"
           R"("evidence_digest":"e","covered_cn_minutes":1,"uncovered_cn_minutes":2,"tenant_count":3,)"
           R"("already_finalized_count":0,"event_count":4,"plan_chunks":1})")),
       R"({"id":"00000000-0000-0000-0000-000000000001","silo_id":"00000000-0000-0000-0000-000000000002",)"
       R"("period_start":"2026-01-01T00:00:00Z","state":"resolving","trigger":"operator",)"
       R"("decided_at":"2026-01-01T05:00:00Z","operator_id":null,"operator_reason":null,)"
       R"("policy":{"action":"hold"},"snapshot_digest":"s","evidence_digest":"e",)"
       R"("covered_cn_minutes":1,"uncovered_cn_minutes":2,"tenant_count":3,)"
       R"("already_finalized_count":0,"event_count":4,"algorithm_version":0,)"
       R"("evidence_file_count":0,"expectation_count":0,"hold_count":0,"plan_chunks":1,)"
       R"("plan_format_version":0,"latest_evidence_digest":null})"},
      {record::to_json(*record::from_json<StorageUsageOutcome>(
           R"({"success":{"used_bytes":1,"used_objects":2,"usage_backfilled":true}})")),
       R"({"success":{"used_bytes":1,"used_objects":2,"usage_backfilled":true}})"},
      {record::from_json<StorageUsageOutcome>(R"({"success":{"used_bytes":1,"used_objects":2}})")
           .error()
           .message(),
       "missing field `usage_backfilled`"},
      {record::from_json<StorageUsageOutcome>(R"({"pending":{}})").error().message(),
       "unknown variant `pending`"},
      {record::from_json<StorageUsageOutcome>("{}").error().message(), "expected value"},
  };
  for (const auto& [got, expected] : cases) EXPECT_TRUE(got.contains(expected)) << got;
}

TEST(BillingExport, RepeatsAreToldApartByEveryField) {
  BillingUsageEvent event{.payload = {.event_id = "e1", .properties = {{"a", "1"}, {"b", "2"}}},
                          .state = BillingUsageEventState::Leased{{}, 1, {}}};
  // `other` is reset from `event` between the changes, so that each of the two inequalities rests
  // on a single field.
  auto other = event;
  EXPECT_EQ(event, other);
  other.attempt_count = 1;
  EXPECT_NE(event, other);
  other = event;
  other.state = BillingUsageEventState::Leased{{}, 2, {}};
  EXPECT_NE(event, other);

  // Properties compare equal whatever the order in which they were given, whereas the timestamp
  // counts to the nanosecond.
  auto reordered = event.payload;
  reordered.properties = {{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(reordered, event.payload);
  reordered.timestamp = reordered.timestamp + 1ns;
  EXPECT_NE(reordered, event.payload);

  auto copy = event;
  // Clearing the copy must leave the original's two properties alone. The difference then serves
  // the last comparison of this block, which shows that the order of events in a list counts.
  copy.payload.properties.clear();
  EXPECT_EQ(event.payload.properties.size(), 2) << "a copy shares nothing";
  EXPECT_EQ(std::vector<BillingUsageEvent>{}, std::vector<BillingUsageEvent>{});
  EXPECT_NE((std::vector{event, copy}), (std::vector{copy, event}));

  FinalizedBillingUsage hour{.vcpu_hours = "1.5"};
  auto same = hour;
  // Hours are compared as text, so 1.5 and 1.50 differ although they are the same number.
  same.vcpu_hours = "1.50";
  EXPECT_NE(hour, same);
  same = hour;
  same.not_billable = NotBillableReason::Exempt;
  EXPECT_NE(hour, same);
  BillingFinalizationDecision decision{
      .reasons = {metering::EvidenceReason::NoScans, metering::EvidenceReason::ClockRegression}};
  auto swapped = decision;
  // The order of the reasons counts, so the same two reasons swapped make a different decision.
  std::swap(swapped.reasons[0], swapped.reasons[1]);
  EXPECT_NE(decision, swapped);
}

TEST(BillingExport, FilesystemRecordsFlattenTheirLedgerAndTagTheirOutcomes) {
  FilesystemLedger ledger{.ledger =
                              SizeLedger::starting(10, *Time::parse("2026-01-01T10:15:30.7Z"))};
  const auto json = record::to_json(ledger);
  // The single brace at the end shows that the size ledger's fields stand beside the filesystem's
  // own and are not nested. The start, 10:15:30.7, is stored as 10:15:30 because `starting` drops
  // the fraction.
  EXPECT_TRUE(json.ends_with(
      R"("sizes":[{"at":"2026-01-01T10:15:30Z","size_bytes":10}],"deleted_at":null})"))
      << json;
  EXPECT_EQ(record::to_json(*record::from_json<FilesystemLedger>(json)), json);

  // Outcomes without fields are bare strings. A success is an object under its tag and must hold
  // both counts; a number in that object's place is refused.
  const std::pair<std::string, std::string> outcomes[] = {
      {R"("failed")", R"("failed")"},
      {R"("missing")", R"("missing")"},
      {R"({"success":{"used_bytes":5,"inode_count":6}})",
       R"({"success":{"used_bytes":5,"inode_count":6}})"},
      {R"({"success":{"used_bytes":5}})", "missing field `inode_count`"},
      {R"({"success":7})", "expected struct variant FilesystemUsageOutcome::Success"},
  };
  for (const auto& [input, expected] : outcomes) {
    auto read = record::from_json<FilesystemUsageOutcome>(input);
    EXPECT_TRUE((read ? record::to_json(*read) : read.error().message()).contains(expected))
        << input;
  }
  // Unlike the config, this record appears in the error under its own type name, and the exact
  // comparison covers the position too.
  EXPECT_EQ(
      record::from_json<FinalizedFilesystemUsage>("1").error().message(),
      "invalid type: integer `1`, expected struct FinalizedFilesystemUsage at line 1 column 1");
}

}  // namespace
}  // namespace corvel::store
