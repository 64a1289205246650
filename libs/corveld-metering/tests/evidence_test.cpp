/*
 * Checks the evidence set, minute arithmetic, billed disk, segments, accrual and the JSON form of
 * the metering records against values worked out by hand. Small builders supply the fixtures:
 * `file`, `scan` and `hour_file` make evidence around the fixed `HOUR`, and `vm` makes a run whose
 * numbers the accrual and segment tests multiply out. The digest test compares with Python's
 * `hashlib` as an independent implementation, so it needs `python3` to be runnable.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-base/clock.hpp"
#include "corvel-base/process.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/schema.hpp"
#include "corveld-metering/accrual.hpp"
#include "corveld-metering/agent_health.hpp"
#include "corveld-metering/evidence_set.hpp"
#include "corveld-metering/ingest.hpp"
#include "corveld-metering/minutes.hpp"
#include "corveld-metering/storage_usage.hpp"

namespace corvel::metering {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using enum EvidenceReason;

Time at(std::string_view text) {
  return Time::parse(text).value();
}

// Puts `n`, padded to twelve digits, in the last group, so uuids sort as their numbers do; the
// tests rely on this for the order of results.
Uuid id(int n) {
  return Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)).value();
}

TEST(Minutes, CountFromTheEpochAndCutIntoSpans) {
  // The fraction is ignored, so the last millisecond of a minute still belongs to it.
  EXPECT_EQ(minute_index(at("1970-01-01T00:00:59.999Z")), 0);
  // Truncating division would give 0 here; rounding down puts the second before the epoch in
  // minute -1.
  EXPECT_EQ(minute_index(at("1969-12-31T23:59:59Z")), -1);
  EXPECT_EQ(minute_start(-1), at("1969-12-31T23:59:00Z"));
  // Multiplying by 60 overflows, which gives no time instead of a wrapped one.
  EXPECT_EQ(minute_start(INT64_MAX), std::nullopt);

  const int64_t ten = minute_index(at("2026-12-21T10:00:00Z"));
  // The later start is 10:00 and the earlier end 11:00, which leaves 60 minutes.
  EXPECT_EQ(minutes_in(at("2026-12-21T09:00:00Z"), at("2026-12-21T11:00:00Z"),
                       at("2026-12-21T10:00:00Z"), at("2026-12-21T12:00:00Z")),
            (MinuteRange{ten, ten + 60}));
  // Both ends round down: from 10:00:30 to 10:02:30 the range holds minutes 10:00 and 10:01 but
  // not 10:02. The far end of the first window does not disturb the result.
  EXPECT_EQ(minutes_in(at("2000-01-01T00:00:00Z"), Time::from_unix(int64_t{1} << 50),
                       at("2026-12-21T10:00:30Z"), at("2026-12-21T10:02:30Z")),
            (MinuteRange{ten, ten + 2}));
  auto disjoint = minutes_in(at("2026-12-21T09:00:00Z"), at("2026-12-21T09:30:00Z"),
                             at("2026-12-21T10:00:00Z"), at("2026-12-21T11:00:00Z"));
  // Only emptiness matters for windows that do not meet, so the exact bounds are left open.
  EXPECT_GE(disjoint.start, disjoint.end);

  EXPECT_THAT(contiguous_spans({1, 2, 3, 7, 9, 10}),
              ElementsAre(MinuteSpan{1, 3}, MinuteSpan{7, 7}, MinuteSpan{9, 10}));
  EXPECT_TRUE(contiguous_spans({}).empty());
}

// The digest may be arbitrary text, as the code under test hashes it without checking its form.
EvidenceFile file(int cn, int file_id, std::string digest) {
  return {.authenticated_cn_uuid = id(cn),
          .source = {.file_id = id(file_id)},
          .summary_sha256 = std::move(digest)};
}

TEST(EvidenceSetMetadata, DigestsTheSortedTriplesAsHashlibDoes) {
  // Out of order on purpose, with two digests for one CN and file, and one triple given twice.
  const std::vector<EvidenceFile> files = {file(2, 1, "bb"), file(1, 9, "b"), file(1, 9, "a"),
                                           file(1, 3, "zz"), file(2, 1, "bb")};
  const Time when = at("2026-12-21T10:00:00Z");
  auto metadata = describe_evidence_set(when, when + 1h, when, files);

  // Python compares the tuples byte by byte, which must agree with the order of `Uuid` and of the
  // digest text.
  std::string script = "import hashlib, uuid\ntriples = sorted([";
  for (const auto& f : files) {
    script += fmt::format("(uuid.UUID('{}').bytes, uuid.UUID('{}').bytes, b'{}'),",
                          f.authenticated_cn_uuid.to_string(), f.source.file_id.to_string(),
                          f.summary_sha256);
  }
  script += "])\nprint(hashlib.sha256(b''.join(a + b + c for a, b, c in triples)).hexdigest())\n";
  auto python = run_process({.argv = {"python3", "-c", script}, .timeout = 60s}).value();
  ASSERT_TRUE(python.status.success()) << python.err;
  // Python's `print` ends its output with a newline, hence the one added here.
  EXPECT_EQ(metadata.evidence_digest + "\n", python.out);
  EXPECT_EQ(metadata.source_file_count, 5u);

  // The window differs from the first call as well, so this also shows that the digest covers the
  // files and not the times.
  auto reversed = std::vector<EvidenceFile>(files.rbegin(), files.rend());
  EXPECT_EQ(describe_evidence_set(when, when, when, reversed).evidence_digest,
            metadata.evidence_digest);
  // Dropping one copy of the repeated triple changes the digest: duplicates are hashed, not
  // merged.
  EXPECT_NE(describe_evidence_set(when, when, when, std::span(files).first(4)).evidence_digest,
            metadata.evidence_digest);
  // Without files the hash runs over zero bytes, so there is still a full digest.
  EXPECT_EQ(describe_evidence_set(when, when, when, {}).evidence_digest,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

const Time HOUR = at("2026-12-21T10:00:00Z");

// The boot time is set, so a complete scan covers its minute unless a test resets it.
MeteringScanCoverage scan(uint8_t minute, bool complete = true) {
  return {.minute_of_period = minute, .cn_boot_time = HOUR - 24h, .complete = complete};
}

// The delay counts from the end of the hour, and the default of 10 minutes is the last moment that
// is on time. Files of one CN share the id 100 + `cn`, which the exclusion test uses.
EvidenceFile hour_file(int cn, std::vector<MeteringScanCoverage> scans,
                       Duration received_after_hour = 10min) {
  EvidenceFile f = file(cn, 100 + cn, "d");
  f.source.period_start = HOUR;
  f.received_at = HOUR + 1h + received_after_hour;
  f.scans = std::move(scans);
  return f;
}

std::string json_of(const MeteringCoverageResult& result) {
  return record::to_json(result);
}

TEST(ReconstructCoverage, RebuildsEachCnsCoverageGapsAndReasons) {
  // CN 1 is listed twice and must still owe ten minutes, not twenty. With no end given, both CNs
  // owe evidence up to the end of the window.
  const std::vector<Expectation> expect = {{.cn_uuid = id(1), .expected_from = HOUR},
                                           {.cn_uuid = id(2), .expected_from = HOUR},
                                           {.cn_uuid = id(1), .expected_from = HOUR}};
  auto timed_out = scan(3);
  timed_out.complete = false;
  // The repeated category must count as one timed-out scan.
  timed_out.error_categories = {MeteringErrorCategory::QuarnLookupTimedOut,
                                MeteringErrorCategory::QuarnLookupTimedOut};
  auto zfs = scan(4, false);
  // A ZFS timeout makes the scan incomplete but does not count as timed out.
  zfs.error_categories = {MeteringErrorCategory::ZfsListTimedOut};
  auto no_boot = scan(5);
  // Complete, yet its minute stays uncovered because the boot time is unknown.
  no_boot.cn_boot_time.reset();
  // The first file is one millisecond past the limit and the last exactly on it, so CN 1 is late
  // because of a single file.
  const std::vector<EvidenceFile> files = {
      hour_file(1, {scan(0), scan(1), scan(2), timed_out, zfs, no_boot}, 600'001ms),
      hour_file(3, {scan(0, false)}),
      hour_file(1, {scan(6), scan(7)}, 600'000ms),
  };
  auto results = reconstruct_coverage(HOUR, HOUR + 10min, expect, files, {});
  ASSERT_EQ(results.size(), 3u);

  const auto& one = results[0];
  EXPECT_EQ(one.cn_uuid, id(1));
  EXPECT_EQ(one.expected_millis, 600'000u);
  // Minutes 0, 1, 2, 6 and 7 are covered: 5 × 60,000 ms.
  EXPECT_EQ(one.covered_millis, 300'000u);
  EXPECT_EQ(one.received_scan_count, 8u);
  // Of the 6 + 2 scans received, those at minutes 3 and 4 are incomplete; the one without a boot
  // time counts as complete.
  EXPECT_EQ(one.complete_scan_count, 6u);
  EXPECT_EQ(one.incomplete_scan_count, 2u);
  EXPECT_EQ(one.timed_out_scan_count, 1u);
  EXPECT_EQ(one.file_count, 2u);
  // Minutes 3 to 5 are missing, a longer gap than minutes 8 and 9.
  EXPECT_EQ(one.largest_gap_millis, 180'000u);
  EXPECT_EQ(one.delivery_status, MeteringDeliveryStatus::Late);
  EXPECT_EQ(one.evidence_status, MeteringEvidenceStatus::Incomplete);
  EXPECT_THAT(one.reasons, ElementsAre(IncompleteScan, UnknownBootEpoch, UnobservedInterval));
  // Minutes 8 and 9 had no scan, yet both gaps carry the strongest reason found for the CN.
  EXPECT_EQ(record::to_json(one.gaps),
            fmt::format(R"([{{"cn_uuid":"{0}","from":"2026-12-21T10:03:00Z",)"
                        R"("to":"2026-12-21T10:06:00Z","reason":"incomplete_scan"}},)"
                        R"({{"cn_uuid":"{0}","from":"2026-12-21T10:08:00Z",)"
                        R"("to":"2026-12-21T10:10:00Z","reason":"incomplete_scan"}}])",
                        id(1).to_string()));

  // CN 2 delivered nothing, so the whole window is one gap and the delivery status is unknown.
  EXPECT_EQ(
      json_of(results[1]),
      fmt::format(R"({{"cn_uuid":"{0}","covered_millis":0,"expected_millis":600000,)"
                  R"("received_scan_count":0,"complete_scan_count":0,)"
                  R"("incomplete_scan_count":0,"timed_out_scan_count":0,)"
                  R"("largest_gap_millis":600000,"file_count":0,"delivery_status":"unknown",)"
                  R"("evidence_status":"missing","reasons":["no_scans","unobserved_interval"],)"
                  R"("gaps":[{{"cn_uuid":"{0}","from":"2026-12-21T10:00:00Z",)"
                  R"("to":"2026-12-21T10:10:00Z","reason":"no_scans"}}]}})",
                  id(2).to_string()));

  // CN 3 appears only through its file. Nothing is expected of it, so it has no gaps, but the
  // reason found in its scan is kept.
  const auto& unexpected = results[2];
  EXPECT_EQ(unexpected.evidence_status, MeteringEvidenceStatus::NotEnabled);
  EXPECT_EQ(unexpected.expected_millis, 0u);
  EXPECT_TRUE(unexpected.gaps.empty());
  EXPECT_THAT(unexpected.reasons, ElementsAre(IncompleteScan));
  EXPECT_EQ(unexpected.delivery_status, MeteringDeliveryStatus::OnTime);
}

TEST(ReconstructCoverage, LeavesOutExcludedFilesButKeepsExpectedCns) {
  // Two minutes are owed although the window lasts an hour.
  const std::vector<Expectation> expect = {
      {.cn_uuid = id(1), .expected_from = HOUR, .expected_until = HOUR + 2min}};
  const std::vector<EvidenceFile> files = {hour_file(1, {scan(0), scan(1)}), hour_file(2, {})};
  EvidenceSelection selection{.excluded_files = {{id(1), id(101)}}};
  EXPECT_FALSE(selection.admits(files[0]));
  EXPECT_TRUE(selection.admits(files[1]));

  auto results = reconstruct_coverage(HOUR, HOUR + 1h, expect, files, selection);
  // CN 1 stays through its expectation after its file is excluded, and CN 2 is there through a
  // file that has no scans.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].evidence_status, MeteringEvidenceStatus::Missing);
  EXPECT_EQ(results[0].file_count, 0u);
  EXPECT_EQ(results[1].file_count, 1u);

  // The same input with nothing excluded: scans 0 and 1 cover both owed minutes.
  auto complete = reconstruct_coverage(HOUR, HOUR + 1h, expect, files, {});
  EXPECT_EQ(complete[0].evidence_status, MeteringEvidenceStatus::Complete);
  EXPECT_TRUE(complete[0].reasons.empty());

  const Sample sample{.complete = true};
  EXPECT_TRUE(selection.accrues(sample));
  selection.accrual_filter = [](const Sample& s) { return !s.complete; };
  EXPECT_FALSE(selection.accrues(sample));
}

// The cap of 200, the 1,024 bytes of memory and the quota of 7 bytes are the factors behind the
// totals expected below.
VmObservationRun vm(std::string state = "running") {
  return {
      .state = std::move(state),
      .brand = "joyent",
      .cpu_cap = 200,
      .memory_bytes = 1024,
      .datasets = {{.name = "zones/a", .kind = MeteringDatasetKind::Filesystem, .quota_bytes = 7}}};
}

TEST(BilledDisk, FollowsVolumesThenBrandThenQuotas) {
  using enum MeteringDatasetKind;
  auto with = [](std::string brand, std::vector<MeteringDataset> datasets) {
    return billed_disk({.brand = std::move(brand), .datasets = std::move(datasets)});
  };
  // Once there are volumes, their sizes add up to 10 + 5 and the filesystem quota is ignored.
  EXPECT_EQ(with("bhyve", {{.name = "a", .kind = Volume, .volsize_bytes = 10},
                           {.name = "b", .kind = Volume, .volsize_bytes = 5},
                           {.name = "c", .kind = Filesystem, .quota_bytes = 100}}),
            15u);
  // One volume without a size makes the whole sum unknown instead of too small.
  EXPECT_EQ(with("bhyve", {{.name = "a", .kind = Volume, .volsize_bytes = 10},
                           {.name = "b", .kind = Volume}}),
            std::nullopt);
  // For this brand a quota does not stand in for a volume, so the result is a known zero.
  EXPECT_EQ(with("bhyve", {{.name = "a", .kind = Filesystem, .quota_bytes = 9}}), 0u);
  // Without volumes the quotas are added, 1 + 2; a snapshot without a quota does not make the sum
  // unknown.
  EXPECT_EQ(with("joyent", {{.name = "a", .kind = Filesystem, .quota_bytes = 1},
                            {.name = "b", .kind = Filesystem, .quota_bytes = 2},
                            {.name = "c", .kind = Snapshot}}),
            3u);
  EXPECT_EQ(with("joyent", {}), 0u);
  EXPECT_EQ(with("joyent", {{.name = "a", .kind = Filesystem}}), std::nullopt);
  // A sum beyond 64 bits is reported as unknown, not wrapped to 0.
  EXPECT_EQ(with("joyent", {{.name = "a", .kind = Volume, .volsize_bytes = UINT64_MAX},
                            {.name = "b", .kind = Volume, .volsize_bytes = 1}}),
            std::nullopt);
}

TEST(Segments, JoinAgreeingMinutesAndMarkConflicts) {
  const auto running = vm();
  auto other = vm();
  other.cpu_cap = 100;
  const int64_t m = minute_index(HOUR);
  std::map<int64_t, Sample> samples;
  // The five samples come from different files and still join; the segment names the first file,
  // `id(50)`.
  for (int i = 0; i < 5; ++i) samples[m + i] = {&running, id(1), id(50 + i), true};
  // Each sample from here on starts a new segment: completeness changes, then the cap, then minute
  // 7 is missing, then the CN changes. With the first run that makes five.
  samples[m + 5] = {&running, id(1), id(9), false};
  samples[m + 6] = {&other, id(1), id(9), false};
  samples[m + 8] = {&other, id(1), id(9), false};
  samples[m + 9] = {&other, id(2), id(9), false};

  auto segments = segments_for(samples);
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(record::to_json(segments[0]),
            fmt::format(R"({{"from":"2026-12-21T10:00:00Z","to":"2026-12-21T10:05:00Z",)"
                        R"("kind":"supported","state":"running","cpu_cap":200,)"
                        R"("memory_bytes":1024,"disk_bytes":7,"cn_uuid":"{}","file_id":"{}",)"
                        R"("evidence_status":"complete"}})",
                        id(1).to_string(), id(50).to_string()));
  EXPECT_EQ(segments[1].evidence_status, MeteringEvidenceStatus::Incomplete);
  EXPECT_EQ(segments[2].cpu_cap, 100u);
  EXPECT_EQ(segments[3].from, HOUR + 8min);
  EXPECT_EQ(segments[4].cn_uuid, id(2));
  EXPECT_TRUE(segments_for({}).empty());

  StoredSamples stored;
  // Two CNs claim minute 3; minutes 1 and 4 have no stored sample at all.
  stored[{id(7), m + 3}] = {{&other, id(1), id(9), true}, {&running, id(2), id(9), true}};
  auto conflicts = conflict_segments(id(7), {m + 1, m + 3, m + 4}, stored);
  ASSERT_EQ(conflicts.size(), 2u);
  // Nothing is stored for minute 1, so the dimensions are null.
  EXPECT_EQ(record::to_json(conflicts[0]),
            R"({"from":"2026-12-21T10:01:00Z","to":"2026-12-21T10:02:00Z","kind":"conflict",)"
            R"("state":null,"cpu_cap":null,"memory_bytes":null,"disk_bytes":null,"cn_uuid":null,)"
            R"("file_id":null,"evidence_status":"conflict"})");
  // Minutes 3 and 4 join into one conflict up to 10:05, with the cap of `other`, the first sample
  // stored for minute 3.
  EXPECT_EQ(conflicts[1].to, HOUR + 5min);
  EXPECT_EQ(conflicts[1].cpu_cap, 100u);
  EXPECT_TRUE(conflict_segments(id(7), {}, stored).empty());
}

TEST(Accrual, IntegratesEachMinuteAndTellsWhatIsUnknown) {
  const auto running = vm();
  auto stopped = vm("stopped");
  auto capital = vm("Running");
  auto bare = vm();
  bare.cpu_cap.reset();
  bare.datasets = {{.name = "v", .kind = MeteringDatasetKind::Volume}};

  UsageAccumulator exact;
  // One running and one stopped minute, 60,000 ms each. CPU and memory accrue for the running one
  // only, 200 × 60,000 and 1,024 × 60,000, while disk accrues for both: 2 × 7 × 60,000 = 840,000.
  accrue(exact, {&running, id(1), id(2), true});
  accrue(exact, {&stopped, id(1), id(2), true});
  exact.instances = {id(5), id(6)};
  auto row = build_row(HOUR, HOUR + 1h, {.instance_id = id(5)}, exact);
  EXPECT_EQ(row.evidence_status, MeteringEvidenceStatus::Complete);
  EXPECT_EQ(row.running_millis.value, "60000");
  EXPECT_EQ(row.cpu_cap_millis.value, "12000000");
  EXPECT_EQ(row.ram_byte_millis.value, "61440000");
  EXPECT_EQ(row.disk_byte_millis.value, "840000");
  // The count comes from the accumulator's set of instances, not from the single id in the scope.
  EXPECT_EQ(row.instance_count, 2u);

  UsageAccumulator partial;
  // Three different flaws: an incomplete scan, a state spelled with a capital letter, which is not
  // recognized, and a run without a cap or a volume size.
  accrue(partial, {&running, id(1), id(2), false});
  accrue(partial, {&capital, id(1), id(2), true});
  accrue(partial, {&bare, id(1), id(2), true});
  row = build_row(HOUR, HOUR + 1h, {}, partial);
  EXPECT_EQ(row.evidence_status, MeteringEvidenceStatus::Incomplete);
  EXPECT_THAT(row.reasons, ElementsAre(IncompleteScan, MissingDimension, UnknownState));
  // The incomplete and the bare minute both count as running, and the total is marked as inexact.
  EXPECT_EQ(record::to_json(row.running_millis),
            R"({"value":"120000","exact":false,"missing_dimension_count":0,)"
            R"("unknown_duration_millis":120000})");
  // The missing cap raises the dimension count and leaves the unknown duration the same as for
  // running time.
  EXPECT_EQ(record::to_json(row.cpu_cap_millis),
            R"({"value":"12000000","exact":false,"missing_dimension_count":1,)"
            R"("unknown_duration_millis":120000})");
  EXPECT_EQ(row.disk_byte_millis.missing_dimension_count, 1u);
  // Disk accrues for the minute of unrecognized state too, 2 × 420,000, and only the bare run
  // lacks a size.
  EXPECT_EQ(row.disk_byte_millis.value, "840000");

  UsageAccumulator saturated;
  // Five below the maximum, so adding 420,000 must stop at 2^128 - 1 instead of wrapping.
  saturated.disk_byte_millis.value = ~uint128{0} - 5;
  accrue(saturated, {&running, id(1), id(2), true});
  saturated.instance_count_exact = false;
  row = build_row(HOUR, HOUR + 1h, {}, saturated);
  EXPECT_EQ(row.disk_byte_millis.value, "340282366920938463463374607431768211455");
  EXPECT_EQ(row.evidence_status, MeteringEvidenceStatus::Incomplete);

  UsageAccumulator conflicted;
  conflicted.reasons.insert(MultiCnConflict);
  // Given out of order: rows sort their segments by start and then by CN, an absent CN first.
  conflicted.segments = {{.from = HOUR + 1min, .cn_uuid = id(1)},
                         {.from = HOUR, .to = HOUR, .cn_uuid = id(2)},
                         {.from = HOUR, .to = HOUR},
                         {.from = HOUR, .to = HOUR, .cn_uuid = id(1)}};
  row = build_row(HOUR, HOUR + 1h, {}, conflicted);
  // A conflict among the reasons decides the status of the row.
  EXPECT_EQ(row.evidence_status, MeteringEvidenceStatus::Conflict);
  ASSERT_EQ(row.segments.size(), 4u);
  EXPECT_EQ(row.segments[0].cn_uuid, std::nullopt);
  EXPECT_EQ(row.segments[1].cn_uuid, id(1));
  EXPECT_EQ(row.segments[3].from, HOUR + 1min);
  EXPECT_EQ(decimal(0), "0");
}

TEST(MeteringRecords, ReadWhatTheirWritersLeaveOut) {
  // An unfamiliar kind reads as `Other`, and the dimensions left out of the text are accepted as
  // absent.
  auto segment = record::from_json<MeteringSegment>(
      R"({"from":"2026-12-21T10:00:00Z","to":"2026-12-21T10:01:00Z","kind":"brand_new",)"
      R"("evidence_status":"complete"})");
  ASSERT_TRUE(segment) << segment.error().message();
  EXPECT_EQ(segment->kind, MeteringSegmentKind::Other);
  // An unfamiliar reason keeps its place in the list as `Unknown`.
  EXPECT_EQ(record::from_json<std::vector<EvidenceReason>>(R"(["later","no_scans"])").value(),
            (std::vector<EvidenceReason>{Unknown, NoScans}));

  // The text has no `errors`; the record reads that as an empty list and writes it back
  // explicitly.
  auto evidence = record::from_json<EvidenceFile>(
      R"({"authenticated_cn_uuid":"00000000-0000-4000-8000-000000000001","source":)" +
      record::to_json(MeteringSource{}) +
      R"(,"summary_sha256":"x","schema_version":4,"summarizer_version":4,)"
      R"("received_at":"2026-12-21T10:00:00Z","scans":[],"runs":[]})");
  ASSERT_TRUE(evidence) << evidence.error().message();
  EXPECT_THAT(record::to_json(*evidence), HasSubstr(R"("runs":[],"errors":[]})"));

  EXPECT_EQ(record::from_json<StorageMeteringUsageScope>(R"("project")").value(),
            StorageMeteringUsageScope::Unknown);
  EXPECT_EQ(record::to_json(StorageUsageScopeValue{}), R"({"silo_id":null,"tenant_id":null})");
  EXPECT_THAT(record::from_json<MeteringIngestResponse>("[]").error().message(),
              HasSubstr("invalid length 0, expected struct MeteringIngestResponse"));

  // A clock set by hand makes `reported_at` predictable.
  ManualClock clock(HOUR);
  auto health = MeteringAgentHealth::initial(clock);
  EXPECT_EQ(record::to_json(health),
            R"({"schema_version":4,"ready":false,"active_period_start":null,)"
            R"("last_scan_started_at":null,"last_scan_finished_at":null,)"
            R"("last_scan_complete":null,"last_scan_error_category":null,)"
            R"("pending_file_count":0,"oldest_pending_period_start":null,"rejection_count":0,)"
            R"("recent_rejections":[],"reported_at":"2026-12-21T10:00:00Z"})");
  // The nullable fields are left out as well, yet the complaint concerns the list, which has to be
  // present even when empty.
  EXPECT_THAT(record::from_json<MeteringAgentHealth>(
                  R"({"schema_version":4,"ready":true,"pending_file_count":0,"rejection_count":0,)"
                  R"("reported_at":"2026-12-21T10:00:00Z"})")
                  .error()
                  .message(),
              HasSubstr("missing field `recent_rejections`"));
}

TEST(MeteringRecords, PublishTheirSchemas) {
  record::Schemas schemas(record::Dialect::OpenApi3);
  auto file = record::to_json(schemas.define(*record::type_of<EvidenceFile>));
  EXPECT_THAT(
      file,
      HasSubstr(R"("description":"One immutable source selected for a reconstruction request.")"));
  // `errors` is not among the required names because it has a default.
  EXPECT_THAT(file,
              HasSubstr(R"("required":["authenticated_cn_uuid","source","summary_sha256",)"
                        R"("schema_version","summarizer_version","received_at","scans","runs"])"));
  EXPECT_THAT(file, HasSubstr(R"("default":[])"));
  auto scope = record::to_json(schemas.define(*record::type_of<EvidenceScope>));
  // A scope can be entirely empty, so its schema requires nothing.
  EXPECT_THAT(scope, ::testing::Not(HasSubstr("required")));
  auto kind = record::to_json(schemas.define(*record::type_of<MeteringDatasetKind>));
  EXPECT_THAT(kind, HasSubstr("Reserved: snapshots are not collected"));
}

}  // namespace
}  // namespace corvel::metering
