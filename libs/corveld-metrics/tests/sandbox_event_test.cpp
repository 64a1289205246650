/*
 * Follows sandbox events from single rows to stored and queried ones. It starts with the value
 * types and the hourly split of usage rows, then covers the record form and the position that
 * orders events. `select` and `project_stats` are tested on plain vectors, and
 * `RecordingEventSink` is then read through its own calls. The small row builders share one
 * tenant, sandbox and project, so a query in that scope matches unless a test changes an id. The
 * last test turns an egress denial into a generic sample and back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-metrics/egress_denial_sample.hpp"
#include "corveld-metrics/event_read.hpp"
#include "corveld-metrics/event_sink.hpp"
#include "fixtures.hpp"

namespace corvel::metrics {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The limit counts bytes, and "é" takes two in UTF-8. After 63 letters it would end at byte 65, so
// it is dropped whole and 63 bytes remain; after 62 it ends exactly at 64 and stays.
TEST(VmName, KeepsAtMost64BytesOnACharacterBoundary) {
  EXPECT_EQ(VmName::make(std::string(70, 'a')).to_string(), std::string(64, 'a'));
  EXPECT_EQ(VmName::make(std::string(63, 'a') + "é").to_string(), std::string(63, 'a'));
  EXPECT_EQ(VmName::make(std::string(62, 'a') + "é").to_string(), std::string(62, 'a') + "é");
  EXPECT_EQ(VmName::make("").to_string(), "");

  // The bytes not given are zero, so the hex form is "ab" and 62 zeros, 64 digits for 32 bytes.
  CommandDigest digest{.bytes = {0xAB}};
  EXPECT_EQ(digest.to_hex(), "ab" + std::string(62, '0'));
  EXPECT_EQ(CommandDigest::parse(digest.to_hex()).value(), digest);
}

// Renders the pieces as one string, each followed by a space, so that a table row can state times
// and shares together. It also checks that `vcpus` is copied to each piece undivided.
std::string pieces_of(std::string_view start, std::string_view end, uint32_t amount) {
  SandboxUsageIntervalRow row{.start = at(start), .end = at(end), .amount = amount, .vcpus = 2};
  std::string out;
  for (const auto& piece : row.split_at_hours()) {
    EXPECT_EQ(piece.vcpus, 2);
    out += fmt::format("{}..{}={} ", piece.start.format("%H:%M:%S%f"),
                       piece.end.format("%H:%M:%S%f"), piece.amount);
  }
  return out;
}

// Each piece but the last gets its share of the duration rounded down, and the last takes what is
// left, so the sum is kept. For 7 over 10:30 to 12:30, the first half hour gets 1.75, cut to 1,
// the full hour 3.5, cut to 3, and the last piece 7 - 1 - 3 = 3. The table also covers a split
// across the epoch, where times turn negative, and a row that ends before it starts, which comes
// back whole. A split drops the 0.4 ms of its start, while an unsplit row keeps its exact times.
TEST(SplitAtHours, SharesTheAmountOverTheHoursItTouches) {
  struct Case {
    std::string_view start, end;
    uint32_t amount;
    std::string expected;
  } cases[] = {
      {"2026-12-21T10:15:00Z", "2026-12-21T12:30:00Z", 9000,
       "10:15:00..11:00:00=3000 11:00:00..12:00:00=4000 12:00:00..12:30:00=2000 "},
      {"2026-12-21T10:00:00Z", "2026-12-21T11:00:00Z", 5, "10:00:00..11:00:00=5 "},
      {"2026-12-21T10:20:00Z", "2026-12-21T10:40:00Z", 5, "10:20:00..10:40:00=5 "},
      {"2026-12-21T10:40:00Z", "2026-12-21T12:20:00Z", 10,
       "10:40:00..11:00:00=2 11:00:00..12:00:00=6 12:00:00..12:20:00=2 "},
      {"2026-12-21T10:30:00Z", "2026-12-21T12:30:00Z", 7,
       "10:30:00..11:00:00=1 11:00:00..12:00:00=3 12:00:00..12:30:00=3 "},
      {"1969-12-31T23:30:00Z", "1970-01-01T00:30:00Z", 4,
       "23:30:00..00:00:00=2 00:00:00..00:30:00=2 "},
      {"2026-12-21T10:15:00.0004Z", "2026-12-21T11:15:00Z", 2,
       "10:15:00..11:00:00=1 11:00:00..11:15:00=1 "},
      {"2026-12-21T10:15:00.0004Z", "2026-12-21T10:15:00.0009Z", 2,
       "10:15:00.000400..10:15:00.000900=2 "},
      {"2026-12-21T11:00:00Z", "2026-12-21T10:00:00Z", 2, "11:00:00..10:00:00=2 "},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces_of(c.start, c.end, c.amount), c.expected) << c.start;

  // 1000 days touch 24000 hours, more than the cap on pieces. The last piece then stretches to the
  // row's end, so neither time nor amount is lost.
  SandboxUsageIntervalRow long_row{.start = T0, .end = T0 + 24h * 1000, .amount = 100};
  auto pieces = long_row.split_at_hours();
  EXPECT_EQ(pieces.size(), SandboxUsageIntervalRow::MAX_PIECES);
  EXPECT_EQ(pieces.back().end, long_row.end);
  uint64_t sum = 0;
  for (const auto& piece : pieces) sum += piece.amount;
  EXPECT_EQ(sum, 100u);
}

const Uuid TENANT = id(1), SANDBOX = id(2), PROJECT = id(3);

// `second` only varies `second_id`, and `ready` is the figure that `project_stats` takes its
// percentiles from.
SandboxEvent lifecycle(LifecycleEvent event, Time when, int second = 0, uint32_t ready = 0) {
  return SandboxLifecycleRow{.sandbox_id = SANDBOX,
                             .tenant_id = TENANT,
                             .project_id = PROJECT,
                             .second_id = id(second),
                             .at = when,
                             .event = event,
                             .ready_millis = ready};
}

SandboxEvent exec(Time when) {
  return SandboxExecRow{.sandbox_id = SANDBOX, .tenant_id = TENANT, .at = when};
}

// A different `project` puts the row outside a query for `PROJECT` while tenant and sandbox still
// match.
SandboxEvent egress(Time when, uint32_t count, Uuid project = PROJECT) {
  return SandboxEgressDeniedRow{.destination = "a.example.com",
                                .sandbox_id = SANDBOX,
                                .tenant_id = TENANT,
                                .project_id = project,
                                .at = when,
                                .count = count,
                                .via = nat::DenialVia::Tls};
}

// The `kind` member picks the row type on reading. Comparing the rewritten JSON with the first
// text covers each field without needing equality on the rows.
TEST(SandboxEvent, ReadsItsRecordFormByKind) {
  auto event = lifecycle(LifecycleEvent::ExecStarted, T0);
  auto json = record::to_json(event);
  EXPECT_THAT(json, HasSubstr(R"({"kind":"lifecycle","sandbox_id":)"));
  EXPECT_THAT(json, HasSubstr(R"("event":"exec_started")"));
  EXPECT_EQ(record::to_json(record::from_json<SandboxEvent>(json).value()), json);
  EXPECT_THAT(record::from_json<SandboxEvent>(R"({"kind":"nope"})").error().message(),
              HasSubstr("unknown variant `nope`"));
  auto denied = record::to_json(egress(T0, 3));
  EXPECT_THAT(denied, HasSubstr(R"("count":3,"via":"tls"})"));
  EXPECT_TRUE(record::from_json<SandboxEvent>(denied)->is<SandboxEgressDeniedRow>());
}

TEST(RowKind, OrdersByWordAndParsesExactly) {
  EXPECT_EQ(parse_row_kind("ready"), RowKind::Ready);
  EXPECT_EQ(parse_row_kind("exec_exited"), RowKind::ExecExited);
  for (auto text : {"Ready", "ready ", "xready", ""}) EXPECT_EQ(parse_row_kind(text), std::nullopt);
  // The enumerators must stand in the alphabetical order of their words, so that comparing kinds
  // as numbers or as text gives the same result. A new kind belongs at its place in that order,
  // and this bound has to grow with it.
  for (int i = 0; i + 1 < 16; ++i) {
    EXPECT_LT(word_of(RowKind(i)), word_of(RowKind(i + 1)));
  }
  // A lifecycle event has to carry the same word as a row kind and in its JSON form.
  for (int e = 0; e < 14; ++e) {
    const auto event = LifecycleEvent(e);
    EXPECT_EQ(word_of(lifecycle_kind(event)), record::wire_name(event));
  }
}

// The key is the milliseconds, the kind's word and the two ids, joined by slashes. Reading is
// looser than writing: a plus sign and ids without dashes are accepted, so two different keys can
// name one position.
TEST(EventPosition, RoundTripsThroughItsKey) {
  EventPosition position{1'700'000'000'123, RowKind::Ready, id(7), id(8)};
  EXPECT_EQ(position.to_key(),
            fmt::format("1700000000123/ready/{}/{}", id(7).to_string(), id(8).to_string()));
  EXPECT_EQ(EventPosition::from_key(position.to_key()), position);
  EXPECT_EQ(position.at(), at("2023-11-14T22:13:20.123Z"));
  EXPECT_THAT((EventPosition{-1, RowKind::Created}.to_key()), ::testing::StartsWith("-1/"));

  const std::string ids = "/" + id(7).to_string() + "/" + id(8).to_string();
  EXPECT_EQ(EventPosition::from_key("+5/ready" + ids)->at_millis, 5);
  EXPECT_EQ(EventPosition::from_key("-9223372036854775808/ready" + ids)->at_millis, INT64_MIN);
  EXPECT_EQ(EventPosition::from_key("5/ready/" + id(7).simple() + "/" + id(8).simple()),
            (EventPosition{5, RowKind::Ready, id(7), id(8)}));
  // Refused in turn: a fifth part, a missing id, a capital in the kind, a leading space, a number
  // one past the largest `int64_t`, a sign without digits and an empty number.
  for (std::string bad :
       {"5/ready" + ids + "/x", "5/ready/" + id(7).to_string(), "5/Ready" + ids, " 5/ready" + ids,
        "9223372036854775808/ready" + ids, "+/ready" + ids, "/ready" + ids}) {
    EXPECT_EQ(EventPosition::from_key(bad), std::nullopt) << bad;
  }
}

TEST(Select, FiltersOrdersLimitsAndPages) {
  // The rows are out of order on purpose. `Ready` and `Deleted` share an instant, `Created` lies
  // exactly on `until`, which is exclusive, and the last row is 1 ms before `since`. The wedge and
  // usage rows fall inside the window but are not selected either.
  std::vector<SandboxEvent> rows = {
      lifecycle(LifecycleEvent::Ready, T0 + 1s, 1),
      lifecycle(LifecycleEvent::Deleted, T0 + 1s, 2),
      exec(T0 + 500ms),
      egress(T0 + 2s, 4),
      lifecycle(LifecycleEvent::Created, T0 + 3s),
      CnVmmWedgeRow{.at = T0},
      SandboxUsageIntervalRow{.sandbox_id = SANDBOX, .tenant_id = TENANT, .start = T0},
      lifecycle(LifecycleEvent::Ready, T0 - 1ms),
  };
  EventQuery query{
      .tenant_id = TENANT,
      .sandbox_id = SANDBOX,
      .since = T0,
      .until = T0 + 3s,
      .lifecycle_events = {LifecycleEvent::Ready, LifecycleEvent::Deleted, LifecycleEvent::Created},
      .include_exec = true,
      .include_egress = true,
      .limit = 10};
  auto kinds = [](const std::vector<SandboxEvent>& events) {
    std::vector<std::string_view> words;
    for (const auto& event : events) words.push_back(word_of(position_of(event)->kind));
    return words;
  };
  // At the shared instant the kind decides, and "deleted" sorts before "ready" although it was
  // added later.
  EXPECT_THAT(kinds(select(rows, query)),
              ElementsAre("exec_exited", "deleted", "ready", "egress_denied"));

  query.order = ReadOrder::Descending;
  query.limit = 2;
  auto page = select(rows, query);
  EXPECT_THAT(kinds(page), ElementsAre("egress_denied", "ready"));
  // The next page starts behind this position in reading order, without repeating it. `Deleted`
  // has the same time as the `Ready` row that ended the page and is still returned, because the
  // position includes the kind and not just the time.
  query.after = position_of(page.back());
  EXPECT_THAT(kinds(select(rows, query)), ElementsAre("deleted", "exec_exited"));

  // The lower bound is compared in whole milliseconds. `since` is 1000.3 ms after `T0` and the row
  // at 1000.1 ms still matches, since both count as 1000; the row at 999 ms does not.
  query = {.tenant_id = TENANT,
           .sandbox_id = SANDBOX,
           .since = T0 + 1s + 300us,
           .until = T0 + 2s,
           .lifecycle_events = {LifecycleEvent::Ready},
           .limit = 5};
  EXPECT_TRUE(select({lifecycle(LifecycleEvent::Ready, T0 + 999ms)}, query).empty());
  EXPECT_EQ(select({lifecycle(LifecycleEvent::Ready, T0 + 1s + 100us)}, query).size(), 1u);
  query.limit = 0;
  EXPECT_TRUE(select(rows, query).empty());
}

// The ready times 1 to 10 go in backwards, so the percentiles need a sort. With an even count the
// first figure is the higher of the two middle values: 6 here, and 200 for the pair 100 and 200. A
// ready time of 0 is left out; counted, it would make 5 the middle of eleven values.
TEST(ProjectStats, TakesPercentilesForksAndDenialsInScope) {
  EventStatsQuery query{.tenant_id = TENANT, .project_id = PROJECT, .since = T0, .until = T0 + 1h};
  auto ready = [](uint32_t millis) { return lifecycle(LifecycleEvent::Ready, T0, 0, millis); };
  std::vector<SandboxEvent> rows;
  for (uint32_t i = 1; i <= 10; ++i) rows.push_back(ready(11 - i));
  rows.push_back(ready(0));
  rows.push_back(lifecycle(LifecycleEvent::Forked, T0));
  // Lies exactly on `until`, so only the fork at `T0` counts.
  rows.push_back(lifecycle(LifecycleEvent::Forked, T0 + 1h));
  rows.push_back(egress(T0, 4));
  // Belongs to another project. Denials add up the `count` of the matching rows, which leaves 4.
  rows.push_back(egress(T0, 5, id(99)));
  auto stats = project_stats(rows, query);
  EXPECT_EQ(stats.ready_percentiles, (std::pair<uint64_t, uint64_t>{6, 10}));
  EXPECT_EQ(stats.forks, 1u);
  EXPECT_EQ(stats.egress_denials, 4u);

  EXPECT_EQ(project_stats({ready(800)}, query).ready_percentiles,
            (std::pair<uint64_t, uint64_t>{800, 800}));
  EXPECT_EQ(project_stats({ready(100), ready(200)}, query).ready_percentiles,
            (std::pair<uint64_t, uint64_t>{200, 200}));
  // Without a ready row there are no percentiles at all, rather than a pair of zeros.
  EXPECT_FALSE(project_stats({}, query).ready_percentiles);

  // Unlike `select`, the stats compare at full precision: a row at `T0` is 1 ns too early.
  query.since = T0 + 1ns;
  EXPECT_FALSE(project_stats({ready(5)}, query).ready_percentiles);
}

TEST(RecordingEventSink, KeepsTheLatestRowsInArrivalOrder) {
  RecordingEventSink sink;
  EXPECT_TRUE(sink.is_empty());
  EXPECT_TRUE(sink.read_events({.limit = 9}).value().empty());
  EXPECT_FALSE(sink.read_stats({}).ready_percentiles);

  // Runs one past the capacity, so the first row, at `T0`, is pushed out. Times go backwards while
  // rows arrive, which lets the checks below tell arrival order from time order.
  for (size_t i = 0; i <= RecordingEventSink::CAPACITY; ++i) {
    sink.record(egress(T0 - std::chrono::seconds(i), 1));
  }
  EXPECT_EQ(sink.len(), RecordingEventSink::CAPACITY);
  auto snapshot = sink.snapshot();
  EXPECT_EQ(snapshot.front().get_if<SandboxEgressDeniedRow>()->at, T0 - 1s);
  EXPECT_EQ(sink.snapshot().size(), snapshot.size());

  auto newest_first = sink.read_events({.tenant_id = TENANT,
                                        .sandbox_id = SANDBOX,
                                        .since = T0 - 2h,
                                        .until = T0 + 1h,
                                        .include_egress = true,
                                        .limit = 2})
                          .value();
  // The last row to arrive has the earliest time, 4096 s before `T0`, and comes first because
  // reading orders by time. The window reaches back 7200 s and so includes it.
  EXPECT_EQ(newest_first.front().get_if<SandboxEgressDeniedRow>()->at, T0 - 4096s);

  EXPECT_EQ(sink.drain().size(), RecordingEventSink::CAPACITY);
  EXPECT_TRUE(sink.is_empty());
  EXPECT_TRUE(sink.drain().empty());
}

TEST(EgressDenialSample, LaysOutAndRecognisesItsSample) {
  const auto suffix = id(4);
  EgressDenialSample typed{.destination = nat::Destination::make("api.example.com").value(),
                           .instance_id = id(9),
                           .timestamp = T0,
                           .address = Ipv4Addr::parse("10.0.0.5").value(),
                           .count = 3,
                           .suffix_id = suffix,
                           .via = nat::DenialVia::Dns};
  // Converts a copy, as `typed` is compared with the parsed result below and converted once more
  // at the end.
  auto sample = EgressDenialSample(typed).into_sample(id(1));
  EXPECT_EQ(record::to_json(sample),
            fmt::format(
                R"({{"schema":"corvel.sandbox_egress_denied","identity":{{"cn_id":"{}",)"
                R"("instance_id":"{}","series":"dns","device":"10.0.0.5/api.example.com#{}"}},)"
                R"("timestamp":"2026-12-21T00:00:00Z","datum":{{"kind":"gauge_u64","value":3}}}})",
                id(1).to_string(), id(9).to_string(), suffix.to_string()));
  auto back = EgressDenialSample::from_sample(sample);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->destination, typed.destination);
  EXPECT_EQ(back->suffix_id, suffix);
  EXPECT_EQ(back->count, 3u);

  // Applies one change to a fresh copy of the good sample and tells whether it still parses, so
  // each case fails or passes for that change alone.
  auto changed = [&](auto&& change) {
    Sample copy = sample;
    change(copy);
    return EgressDenialSample::from_sample(copy).has_value();
  };
  // Still accepted: an extra tenant id, a device without the "#" suffix, and the largest count
  // that fits 32 bits.
  EXPECT_TRUE(changed([](Sample& s) { s.identity.tenant_id = id(3); }));
  EXPECT_TRUE(changed([](Sample& s) { s.identity.device = "10.0.0.5/a.io"; }));
  EXPECT_TRUE(changed([](Sample& s) { s.datum = Datum::GaugeU64{4294967295}; }));
  // Each entry spoils one part: schema, series, instance, device or datum. In the device, the
  // address must be plain dotted IPv4 without leading zeros, the name must be lower case without a
  // trailing dot, and a "#" must be followed by an id. The count must be a `GaugeU64` from 1 to
  // 4294967295, so both 0 and 4294967296 fail.
  const std::function<void(Sample&)> refused[] = {
      [](Sample& s) { s.schema.value = "corvel.Sandbox_egress_denied"; },
      [](Sample& s) { s.identity.series = "unknown"; },
      [](Sample& s) { s.identity.series.reset(); },
      [](Sample& s) { s.identity.instance_id.reset(); },
      [](Sample& s) { s.identity.device.reset(); },
      [](Sample& s) { s.identity.device = "10.0.0.5"; },
      [](Sample& s) { s.identity.device = "10.0.0.5/a.io#"; },
      [](Sample& s) { s.identity.device = "host/a.io"; },
      [](Sample& s) { s.identity.device = "::1/a.io"; },
      [](Sample& s) { s.identity.device = "10.0.0.256/a.io"; },
      [](Sample& s) { s.identity.device = "10.0.0.05/a.io"; },
      [](Sample& s) { s.identity.device = "10.0.0.5/A.io"; },
      [](Sample& s) { s.identity.device = "10.0.0.5/a.io."; },
      [](Sample& s) { s.identity.device = "10.0.0.5/a.io/b"; },
      [](Sample& s) { s.identity.device = "10.0.0.5/"; },
      [](Sample& s) { s.datum = Datum::CumulativeU64{3}; },
      [](Sample& s) { s.datum = Datum::GaugeF64{3}; },
      [](Sample& s) { s.datum = Datum::GaugeU64{0}; },
      [](Sample& s) { s.datum = Datum::GaugeU64{4294967296}; },
  };
  for (const auto& change : refused) EXPECT_FALSE(changed(change));

  // An unknown `via` can be written but not read back, so this conversion goes one way only.
  typed.via = nat::DenialVia::Unknown;
  auto unknown = std::move(typed).into_sample(id(1));
  EXPECT_EQ(unknown.identity.series, "unknown");
  EXPECT_FALSE(EgressDenialSample::from_sample(unknown));
}

}  // namespace
}  // namespace corvel::metrics
