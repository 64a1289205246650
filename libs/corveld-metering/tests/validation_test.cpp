/*
 * Runs validate_summary against summaries that differ from one valid baseline by a small change.
 * Most tests take valid_content(), alter it, seal it and compare the text from verdict(). Sealing
 * after the change keeps the digest right, so the altered rule is what gets reported; the digest
 * test changes the summary after sealing instead. The remaining tests pin the size limit to the
 * byte and the rounding of the minute and millisecond helpers.
 */
#include "corveld-metering/validation.hpp"

#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"

namespace corvel::metering {
namespace {

Time at(std::string_view text) {
  return Time::parse(text).value();
}

// Pads n to twelve decimal digits in the last group, so id(10) ends in 000000000010 and a larger n
// gives a later UUID. Tests that need sorted VMs rely on this; n must be non-negative and fit
// twelve digits.
Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).value();
}

const Time PERIOD = at("2026-12-21T13:00:00Z");
// Shared by the scans and the run, because a run's boot time has to agree with that of the scans
// it covers.
const Time BOOT = at("2026-12-20T08:00:00Z");

// Builds a complete scan: one VM in the inventory, one written, no errors. The caller must pass a
// start that lies in the given minute, as nothing here derives one from the other. Scan ids begin
// at 100, clear of the ids used for VMs, tenants and projects.
MeteringScanCoverage scan(uint8_t minute, std::string_view started) {
  return {.minute_of_period = minute,
          .scan_id = id(100 + minute),
          .cn_boot_time = BOOT,
          .started_at = at(started),
          .finished_at = at(started) + 2s,
          .inventory_count = 1,
          .written_count = 1,
          .complete = true};
}

/// Three scans, one run over the first two, and the two errors of the third scan: one names a
/// VM, the other the scan as a whole.
MeteringSummaryContent valid_content() {
  // The third scan starts at 13:02:59.999 and ends two seconds later, in minute 3. That is still
  // valid, since a scan belongs to the minute of its start.
  MeteringSummaryContent content{
      .source = {.record_schema_version = 4,
                 .file_id = id(1),
                 .sha256 = std::string(64, 'a'),
                 .size_bytes = 4096,
                 .period_start = PERIOD,
                 .created_at = PERIOD + 5min},
      .claimed_cn_uuid = id(2),
      .coverage = {.scans = {scan(0, "2026-12-21T13:00:01Z"), scan(1, "2026-12-21T13:01:01.5Z"),
                             scan(2, "2026-12-21T13:02:59.999Z")}},
  };
  auto& third = content.coverage.scans[2];
  // The inventory of 2 is the one VM written plus the one VM named by an error. The scan-wide
  // error adds to error_count but not to the inventory.
  third.inventory_count = 2;
  third.error_count = 2;
  // Kept in enum order without repeats, and matching the categories of the detailed errors below.
  third.error_categories = {MeteringErrorCategory::QuarnLookupFailed,
                            MeteringErrorCategory::ZfsListFailed};
  third.complete = false;
  // The run's endpoints are the start times of scans 0 and 1. From 13:00:01 to 13:01:01.5 is 60.5
  // s, hence a largest gap of 60'500 ms, and minutes 0 to 1 give two observations. instance_id has
  // to equal vm_uuid, so tests that change one change both.
  content.runs = {{.vm_uuid = id(10),
                   .first_minute = 0,
                   .last_minute = 1,
                   .first_observed_at = at("2026-12-21T13:00:01Z"),
                   .last_observed_at = at("2026-12-21T13:01:01.5Z"),
                   .observation_count = 2,
                   .largest_gap_millis = 60'500,
                   .cn_boot_time = BOOT,
                   .state = "running",
                   .zone_state = "running",
                   .brand = "bhyve",
                   .datasets = {{.name = "zones/a/disk0",
                                 .kind = MeteringDatasetKind::Volume,
                                 .volsize_bytes = 10}},
                   .instance_id = id(10),
                   .tenant_id = id(20),
                   .project_id = id(30)}};
  // Ordinals count from 0 within a minute. The first entry relies on the default 0, the second
  // sets 1.
  content.errors = {{.minute_of_period = 2,
                     .vm_uuid = id(10),
                     .category = MeteringErrorCategory::QuarnLookupFailed},
                    {.minute_of_period = 2,
                     .error_ordinal = 1,
                     .category = MeteringErrorCategory::ZfsListFailed}};
  return content;
}

// Turns the result into text so that a test can compare a whole outcome at once. A failure must
// also carry a MeteringValidationError as its cause; the check is an EXPECT, so the message is
// still returned when that does not hold.
std::string verdict(const MeteringSummary& summary) {
  auto checked = validate_summary(summary);
  if (checked) return "ok";
  EXPECT_TRUE(checked.error().cause<MeteringValidationError>());
  return checked.error().message();
}

TEST(ValidateSummary, AcceptsAConsistentSummaryAndAnEmptyOne) {
  EXPECT_EQ(verdict(MeteringSummary::seal(valid_content())), "ok");

  auto empty = valid_content();
  // Runs and errors must go along with the scans, because both refer to minutes that need a
  // committed scan.
  empty.coverage.scans.clear();
  empty.runs.clear();
  empty.errors.clear();
  EXPECT_EQ(verdict(MeteringSummary::seal(empty)), "ok");
}

// One row of the rule table: change breaks a fresh valid content, and expected is the full
// message, compared for equality.
struct Case {
  std::string expected;
  std::function<void(MeteringSummaryContent&)> change;
};

TEST(ValidateSummary, EachRuleYieldsItsMessage) {
  using enum MeteringErrorCategory;
  // Many rows break more than one rule, so the table also fixes which is reported first. Resizing
  // to 61 scans appends 58 identical ones, whose minutes cannot strictly increase, yet the count
  // message is expected. Reordering checks in the validator can therefore fail rows whose own rule
  // still works.
  const Case cases[] = {
      {"unsupported summary schema version 5", [](auto& c) { c.schema_version = 5; }},
      {"unsupported summarizer version 3", [](auto& c) { c.summarizer_version = 3; }},
      {"unsupported source record schema version 1",
       [](auto& c) { c.source.record_schema_version = 1; }},
      {"source sha256 is not 64 lowercase hexadecimal characters",
       [](auto& c) { c.source.sha256 = std::string(64, 'A'); }},
      {"source sha256 is not 64 lowercase hexadecimal characters",
       [](auto& c) { c.source.sha256 = std::string(63, 'a'); }},
      {"source file size must be greater than zero", [](auto& c) { c.source.size_bytes = 0; }},
      {"source period end is out of range",
       [](auto& c) { c.source.period_start = Time::from_unix(int64_t{1} << 52); }},
      {"source period_start must be an exact UTC hour and created_at must fall within it",
       [](auto& c) { c.source.period_start = PERIOD + 1ns; }},
      {"source period_start must be an exact UTC hour and created_at must fall within it",
       [](auto& c) { c.source.created_at = PERIOD + 1h; }},
      {"source period_start must be an exact UTC hour and created_at must fall within it",
       [](auto& c) { c.source.created_at = PERIOD - 1ns; }},
      {"summary has more than 60 committed scans", [](auto& c) { c.coverage.scans.resize(61); }},
      {"summary has more than 10000 VM runs", [](auto& c) { c.runs.resize(10'001); }},
      {"summary has more than 10000 detailed scan errors",
       [](auto& c) { c.errors.resize(10'001); }},
      {"scan minute falls outside the source period",
       [](auto& c) { c.coverage.scans[2].minute_of_period = 60; }},
      {"scan minutes must strictly increase within a summary",
       [](auto& c) { c.coverage.scans[1].minute_of_period = 0; }},
      {"scan ids must be unique within a summary",
       [](auto& c) { c.coverage.scans[2].scan_id = c.coverage.scans[0].scan_id; }},
      {"scan finished_at precedes started_at",
       [](auto& c) { c.coverage.scans[0].finished_at = c.coverage.scans[0].started_at - 1ns; }},
      {"scan started_at falls outside the source period",
       [](auto& c) {
         // Both ends move together. With only the start moved, the old finish at 13:03:01.999
         // would precede it and the finish rule would be broken too.
         c.coverage.scans[2].started_at = PERIOD + 1h;
         c.coverage.scans[2].finished_at = PERIOD + 1h;
       }},
      {"scan minute does not match its started_at",
       [](auto& c) { c.coverage.scans[1].started_at = at("2026-12-21T13:00:30Z"); }},
      {"scan contains an unknown error category",
       [](auto& c) { c.coverage.scans[2].error_categories = {ZfsListFailed, Unknown}; }},
      {"scan error categories must be sorted and unique",
       [](auto& c) { c.coverage.scans[2].error_categories = {ZfsListFailed, QuarnLookupFailed}; }},
      {"scan error categories must be sorted and unique",
       [](auto& c) { c.coverage.scans[2].error_categories = {ZfsListFailed, ZfsListFailed}; }},
      {"scan complete flag is inconsistent with its counts",
       [](auto& c) { c.coverage.scans[0].complete = false; }},
      {"scan complete flag is inconsistent with its counts",
       [](auto& c) { c.coverage.scans[0].written_count = 0; }},
      {"VM runs must be sorted by VM UUID and run ordinal",
       [](auto& c) {
         // VM 11 is placed ahead of VM 10. Its instance_id follows vm_uuid, so the attribution
         // stays valid and the order is what is wrong.
         auto other = c.runs[0];
         other.vm_uuid = other.instance_id = id(11);
         c.runs.insert(c.runs.begin(), other);
       }},
      {"run ordinals must be contiguous and start at zero for each VM",
       [](auto& c) { c.runs[0].run_ordinal = 1; }},
      {"runs for one VM overlap or are out of source order",
       [](auto& c) {
         // The first run already covers minutes 0 and 1, so a second run in minute 1 overlaps it.
         // Ordinal 1 keeps the numbering contiguous.
         auto second = c.runs[0];
         second.run_ordinal = 1;
         second.first_minute = second.last_minute = 1;
         c.runs.push_back(second);
       }},
      {"run minute span is empty or falls outside the source period",
       [](auto& c) { c.runs[0].last_minute = 60; }},
      {"run minute span is empty or falls outside the source period",
       [](auto& c) { c.runs[0].first_minute = 2; }},
      {"run spans a minute with no committed scan",
       [](auto& c) {
         // Scans exist for minutes 0 to 2 only. The count is raised to 4 to match minutes 0 to 3,
         // which leaves the missing scan as the mismatch.
         c.runs[0].last_minute = 3;
         c.runs[0].observation_count = 4;
       }},
      {"run observation count does not match its minute span",
       [](auto& c) { c.runs[0].observation_count = 3; }},
      {"run observation endpoints do not match their scan coverage",
       [](auto& c) { c.runs[0].last_observed_at = c.runs[0].last_observed_at + 1ns; }},
      {"run does not carry valid corveld instance, tenant, and project attribution",
       [](auto& c) { c.runs[0].instance_id = id(11); }},
      {"run does not carry valid corveld instance, tenant, and project attribution",
       [](auto& c) { c.runs[0].tenant_id = Uuid{}; }},
      {"run does not carry valid corveld instance, tenant, and project attribution",
       [](auto& c) { c.runs[0].project_id = Uuid{}; }},
      {"run boot epoch conflicts with its scans", [](auto& c) { c.runs[0].cn_boot_time.reset(); }},
      {"run boot epoch conflicts with its scans",
       [](auto& c) { c.coverage.scans[1].cn_boot_time = BOOT + 1ns; }},
      {"run largest gap does not match its scan coverage",
       [](auto& c) { c.runs[0].largest_gap_millis = 60'499; }},
      {"state exceeds 256 UTF-8 bytes", [](auto& c) { c.runs[0].state = std::string(257, 's'); }},
      {"zone_state exceeds 256 UTF-8 bytes",
       [](auto& c) { c.runs[0].zone_state = std::string(257, 'z'); }},
      {"brand exceeds 256 UTF-8 bytes",
       [](auto& c) {
         // The limit counts bytes, not characters: 129 times the two-byte "é" makes 258 bytes,
         // over 256, from only 129 characters.
         c.runs[0].brand.clear();
         for (int i = 0; i < 129; ++i) c.runs[0].brand += "é";
       }},
      {"run has more than 64 datasets", [](auto& c) { c.runs[0].datasets.resize(65); }},
      {"run datasets are not in canonical order",
       [](auto& c) { c.runs[0].datasets.insert(c.runs[0].datasets.begin(), {.name = "zones/b"}); }},
      {"dataset name exceeds 256 UTF-8 bytes",
       [](auto& c) { c.runs[0].datasets[0].name = std::string(257, 'n'); }},
      {"dataset path exceeds 256 UTF-8 bytes",
       [](auto& c) { c.runs[0].datasets[0].path = std::string(257, 'p'); }},
      {"run contains a dataset of unknown kind",
       [](auto& c) { c.runs[0].datasets[0].kind = MeteringDatasetKind::Unknown; }},
      {"detailed scan errors must be sorted and unique",
       [](auto& c) { c.errors[1].error_ordinal = 0; }},
      {"detailed scan error has unknown category",
       [](auto& c) { c.errors.push_back({.minute_of_period = 5, .category = Unknown}); }},
      {"scan error names a minute with no committed scan",
       [](auto& c) { c.errors.push_back({.minute_of_period = 5, .category = ZfsListFailed}); }},
      {"error ordinals must be contiguous within each scan",
       [](auto& c) { c.errors[1].error_ordinal = 2; }},
      {"detailed scan errors do not match coverage error_count",
       [](auto& c) { c.coverage.scans[2].error_count = 3; }},
      {"scan inventory, written, and error counts are inconsistent",
       [](auto& c) { c.coverage.scans[2].inventory_count = 3; }},
      {"scan inventory, written, and error counts are inconsistent",
       [](auto& c) {
         auto& scan = c.coverage.scans[2];
         // Written already equals the inventory at the top of the range, and the error naming a VM
         // would need one more. The sum cannot be represented in 64 bits, and the summary must
         // still be rejected.
         scan.written_count = UINT64_MAX;
         scan.inventory_count = UINT64_MAX;
       }},
      {"detailed scan errors do not match coverage categories",
       [](auto& c) { c.errors[1].category = InvalidUuid; }},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so no change leaks into the next.
    auto content = valid_content();
    c.change(content);
    EXPECT_EQ(verdict(MeteringSummary::seal(content)), c.expected);
  }
}

TEST(ValidateSummary, ChecksTheDigestsBeforeComparingThem) {
  auto summary = MeteringSummary::seal(valid_content());
  auto upper = summary;
  // The content is untouched and the digest differs only in letter case, yet the answer is about
  // its form, not about a mismatch.
  std::ranges::transform(upper.summary_sha256, upper.summary_sha256.begin(), ::toupper);
  EXPECT_EQ(verdict(upper), "summary sha256 is not 64 lowercase hexadecimal characters");

  // Changed after sealing, so the stored digest is stale. The time also no longer equals the start
  // of scan 0, but the digest is reported ahead of that.
  summary.content.runs[0].first_observed_at = summary.content.runs[0].first_observed_at + 1ns;
  EXPECT_EQ(verdict(summary), "summary sha256 does not match canonical content");
}

TEST(ValidateSummary, AcceptsSmallExceptionsToTheRules) {
  // These sit just inside the limits that the rule table crosses: created_at exactly at the period
  // start, a scan of zero length, a state of 256 bytes where 257 fails. A repeated dataset passes
  // too, so dataset order need not be strict, unlike that of scans and errors.
  const std::function<void(MeteringSummaryContent&)> accepted[] = {
      [](auto& c) { c.source.created_at = PERIOD; },
      [](auto& c) { c.coverage.scans[0].finished_at = c.coverage.scans[0].started_at; },
      [](auto& c) { c.runs[0].state = std::string(256, 's'); },
      [](auto& c) { c.runs[0].datasets.push_back(c.runs[0].datasets[0]); },
      [](auto& c) {
        // A second run of the same VM may start in the minute right after the first one ends. With
        // a single observation both endpoints are the start of scan 2 and the gap is 0.
        auto second = c.runs[0];
        second.run_ordinal = 1;
        second.first_minute = second.last_minute = 2;
        second.first_observed_at = second.last_observed_at = c.coverage.scans[2].started_at;
        second.observation_count = 1;
        second.largest_gap_millis = 0;
        c.runs.push_back(second);
      },
      [](auto& c) {
        // Runs of different VMs may share minutes, and ordinals start again at 0 for each VM. The
        // scans still say one VM written, so that count is not held against the number of runs.
        auto other = c.runs[0];
        other.vm_uuid = other.instance_id = id(11);
        c.runs.push_back(other);
      },
  };
  for (const auto& change : accepted) {
    auto content = valid_content();
    change(content);
    EXPECT_EQ(verdict(MeteringSummary::seal(content)), "ok");
  }
}

TEST(ValidateSummary, BoundsTheBodyAtFourMebibytes) {
  auto content = valid_content();
  content.runs.clear();
  // Only the scan of minute 0 stays, so each run below is cut down to one observation in that
  // minute to remain valid.
  content.coverage.scans.resize(1);
  content.errors.clear();
  for (int vm = 0; vm < 300; ++vm) {
    auto run = valid_content().runs[0];
    // Rising ids keep the runs sorted by VM as they are appended.
    run.vm_uuid = run.instance_id = id(1000 + vm);
    run.last_minute = 0;
    run.last_observed_at = run.first_observed_at;
    run.observation_count = 1;
    run.largest_gap_millis = 0;
    run.datasets.clear();
    for (int d = 0; d < 64; ++d) {
      // The prefix d00 to d63 keeps the names distinct and in order however much of the
      // 200-character tail is cut later.
      run.datasets.push_back({.name = fmt::format("d{:02}{}", d, std::string(200, 'x'))});
    }
    content.runs.push_back(std::move(run));
  }

  // Shorten the names at the end until the body is exactly at the limit.
  size_t size = record::to_json(MeteringSummary::seal(content)).size();
  ASSERT_GT(size, MAX_SUMMARY_BYTES);
  // The tails hold 300 × 64 × 200 = 3,840,000 bytes, which must cover the excess for the loop to
  // end within the runs.
  for (auto run = content.runs.rbegin(); size > MAX_SUMMARY_BYTES; ++run) {
    for (auto& dataset : run->datasets) {
      // Cuts a whole tail while the excess is larger, then just the remainder. Every x is one
      // unescaped byte in the JSON, so size can be tracked without serializing again. Once the
      // limit is reached, cut is 0 and the other names of that run stay as they are.
      const size_t cut = std::min<size_t>(200, size - MAX_SUMMARY_BYTES);
      dataset.name.resize(dataset.name.size() - cut);
      size -= cut;
    }
  }
  EXPECT_EQ(verdict(MeteringSummary::seal(content)), "ok");

  // One byte more, from 4194304 to 4194305. The name stays at or below 204 bytes and still sorts
  // before d01, so no dataset rule is broken as well.
  content.runs[0].datasets[0].name += "x";
  EXPECT_EQ(verdict(MeteringSummary::seal(content)),
            "summary body is 4194305 bytes; limit is 4194304");
}

TEST(MinuteArithmetic, PlacesInstantsAndRoundsDurationsUp) {
  EXPECT_EQ(minute_of_period(PERIOD, PERIOD), 0);
  // Minutes are cut, not rounded, so 59 min 59.9 s is still minute 59. The period's end belongs to
  // the next hour and gives no value.
  EXPECT_EQ(minute_of_period(PERIOD + 59min + 59900ms, PERIOD), 59);
  EXPECT_EQ(minute_of_period(PERIOD + 1h, PERIOD), std::nullopt);
  EXPECT_EQ(minute_of_period(PERIOD - 60s, PERIOD), std::nullopt);
  // 60 s early gives no value, but 59 s early gives minute 0. A result alone therefore does not
  // prove that the instant lies within the period.
  EXPECT_EQ(minute_of_period(PERIOD - 59s, PERIOD), 0);

  EXPECT_EQ(duration_millis_ceil(-1ns), std::nullopt);
  EXPECT_EQ(duration_millis_ceil(0ns), 0u);
  EXPECT_EQ(duration_millis_ceil(1ns), 1u);
  EXPECT_EQ(duration_millis_ceil(1ms), 1u);
  // Any part of a millisecond counts as a whole one: 1 ms stays 1, and one nanosecond more makes
  // 2.
  EXPECT_EQ(duration_millis_ceil(1ms + 1ns), 2u);
  EXPECT_EQ(duration_millis_ceil(60s + 100ns), 60'001u);
  // The largest duration gives no value, just as a negative one does, so callers must handle an
  // empty result at both ends.
  EXPECT_EQ(duration_millis_ceil(Duration::max()), std::nullopt);
}

}  // namespace
}  // namespace corvel::metering
