// Times the metering and metrics libraries' hot paths from outside: `insert N` stores N samples
// in the in-memory store, one call each, spread over series; `validate N` builds a summary of N
// runs and validates it. Runs that many cannot fit into the body limit, so every rule runs and
// the last, the body's size, refuses it. With `--setup-only` either builds its input and stops,
// which is what the operation's own time is measured against.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "corvel-base/number.hpp"
#include "corveld-metering/validation.hpp"
#include "corveld-metrics/ring_store.hpp"

namespace corvel::bench {
namespace {

// A whole hour, 499,392 times 3,600 seconds after the epoch; the summary's sixty minutes are
// counted from it.
const Time PERIOD = Time::from_unix(1'797'811'200);

// Writes n big-endian into the last eight bytes, so numbered(258) ends in 01 02 and different
// numbers give different ids. Byte 0 is 1, so even numbered(0) is not all zeros.
Uuid numbered(uint64_t n) {
  Uuid id;
  for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<uint8_t>(n >> (8 * i));
  id.bytes[0] = 1;
  return id;
}

// Builds every sample before the store exists, so a setup-only run costs the samples alone and the
// difference is the store's.
Result<> insert(uint64_t count, bool setup_only) {
  std::vector<metrics::Sample> samples;
  samples.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    // The identity repeats only when i repeats modulo 16, 1000 and 2 at once, so there are at most
    // 2000 series, and samples 0 and 2000 share one. Within a series time and value both rise with
    // i, as a cumulative counter needs: of three samples the first is about 3 seconds old, the
    // last 1.
    samples.push_back({.schema = {"corvel.cpu_per_zone"},
                       .identity = {.cn_id = numbered(i % 16),
                                    .instance_id = numbered(i % 1000),
                                    .series = i % 2 ? "user" : "system"},
                       .timestamp = Time::now() - std::chrono::seconds(count - i),
                       .datum = metrics::Datum::CumulativeU64{i}});
  }
  if (setup_only) return {};
  metrics::RingBufferStore store;
  for (const auto& sample : samples) TRY(store.insert({&sample, 1}));
  fmt::print("{} samples\n", store.latest_for_schema("corvel.cpu_per_zone").value().size());
  return {};
}

metering::MeteringSummaryContent summary_of(uint64_t runs) {
  using namespace metering;
  MeteringSummaryContent content{
      .source = {.record_schema_version = 4,
                 .file_id = numbered(1),
                 .sha256 = std::string(64, 'a'),
                 .size_bytes = 1 << 20,
                 .period_start = PERIOD,
                 .created_at = PERIOD},
      .claimed_cn_uuid = numbered(2),
  };
  // One scan per minute, each starting a second into its minute and taking two: the last runs from
  // 59:01 to 59:03. Both counts equal the number of runs built below and must change with it.
  for (uint8_t minute = 0; minute < 60; ++minute) {
    const Time started = PERIOD + std::chrono::minutes(minute) + std::chrono::seconds(1);
    content.coverage.scans.push_back({.minute_of_period = minute,
                                      .scan_id = numbered(100 + minute),
                                      .cn_boot_time = PERIOD - std::chrono::hours(9),
                                      .started_at = started,
                                      .finished_at = started + std::chrono::seconds(2),
                                      .inventory_count = runs,
                                      .written_count = runs,
                                      .complete = true});
  }
  for (uint64_t i = 0; i < runs; ++i) {
    const Uuid vm = numbered(1000 + i);
    // Each run spans the whole hour and has to agree with the scans above: 60 observations for 60
    // scans, and a largest gap of 60,000 ms because they start a minute apart. front() and back()
    // need the scans to be filled first.
    content.runs.push_back({.vm_uuid = vm,
                            .first_minute = 0,
                            .last_minute = 59,
                            .first_observed_at = content.coverage.scans.front().started_at,
                            .last_observed_at = content.coverage.scans.back().started_at,
                            .observation_count = 60,
                            .largest_gap_millis = 60'000,
                            .cn_boot_time = PERIOD - std::chrono::hours(9),
                            .state = "running",
                            .zone_state = "running",
                            .brand = "bhyve",
                            .cpu_cap = 400,
                            .memory_bytes = uint64_t{4} << 30,
                            .datasets = {{.name = fmt::format("zones/{}/disk0", vm),
                                          .kind = MeteringDatasetKind::Volume,
                                          .volsize_bytes = uint64_t{20} << 30}},
                            .instance_id = vm,
                            .tenant_id = numbered(3),
                            .project_id = numbered(4)});
  }
  return content;
}

// Building and sealing both come before the setup-only exit, so the time left over is that of
// validate_summary. A refusal is printed as the result and is no failure, so the program still
// exits with 0.
Result<> validate(uint64_t runs, bool setup_only) {
  const auto summary = metering::MeteringSummary::seal(summary_of(runs));
  if (setup_only) return {};
  const auto verdict = metering::validate_summary(summary);
  fmt::print("{} runs: {}\n", summary.content.runs.size(),
             verdict ? "valid" : verdict.error().message());
  return {};
}

Result<> run(int argc, char** argv) {
  if (argc < 3) return fail("usage: bench-metering insert|validate N [--setup-only]");
  const std::string_view what = argv[1];
  const auto count = TRY(parse_int<uint64_t>(argv[2]));
  // The flag counts only as the word right after N; another word there is ignored and the full
  // case runs.
  const bool setup_only = argc > 3 && std::strcmp(argv[3], "--setup-only") == 0;
  if (what == "insert") return insert(count, setup_only);
  if (what == "validate") return validate(count, setup_only);
  return fail("there is no case {}", what);
}

}  // namespace
}  // namespace corvel::bench

int main(int argc, char** argv) {
  const corvel::Result<> outcome = corvel::bench::run(argc, argv);
  if (!outcome) fmt::print(stderr, "{}\n", outcome.error().joined());
  return outcome ? 0 : 1;
}
