// Preparing a metering summary's ingest: the exact keys of every write, the attribution of runs,
// and the size limits at their boundaries.
#include "corveld-store/ledger/metering_ingest.hpp"

#include <gtest/gtest.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {
namespace {

// The text must be a valid hyphenated UUID, as the parse result is dereferenced unchecked.
Uuid id(std::string_view text) {
  return *Uuid::parse_hyphenated(text);
}

const Uuid CN = id("0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d");
const Uuid FILE_ID = id("1c8f9dab-2e3f-4b4c-9d5e-6f7a8b9cad1e");
const Uuid VM = id("2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f");
const Uuid INSTANCE = id("3eafbfcd-4a5b-4d6e-9f7a-8b9cadbecf3a");
const Uuid TENANT = id("4fb0c0de-5b6c-4e7f-8a8b-9cadbecfd04b");
const Uuid OTHER_TENANT = id("50c1d1ef-6c7d-4f80-9b9c-adbecfd0e15c");
const Uuid PROJECT = id("61d2e2f0-7d8e-4091-8cad-becfd0e1f26d");
const Uuid SILO = id("72e3f301-8e9f-41a2-9dbe-cfd0e1f2037e");
const Time PERIOD = *Time::parse("2025-03-04T05:00:00Z");
const Time RECEIVED = *Time::parse("2025-03-04T06:02:03Z");

// The silo reported here differs from SILO on purpose: the tests can then tell the silo a run was
// observed with from the one the ingest resolves for its tenant.
metering::VmObservationRun run(uint32_t ordinal, const Uuid& tenant,
                               std::string state = "running") {
  return {.vm_uuid = VM,
          .run_ordinal = ordinal,
          .state = std::move(state),
          .instance_id = INSTANCE,
          .tenant_id = tenant,
          .project_id = PROJECT,
          .silo_id = OTHER_TENANT};
}

metering::MeteringSummary summary(std::vector<metering::VmObservationRun> runs,
                                  std::vector<metering::MeteringScanError> errors = {}) {
  metering::MeteringSummary sealed;
  sealed.content.source = {.file_id = FILE_ID, .sha256 = "ab", .period_start = PERIOD};
  sealed.content.claimed_cn_uuid = TENANT;  // never read: the store authenticates the sender
  sealed.content.runs = std::move(runs);
  sealed.content.errors = std::move(errors);
  sealed.summary_sha256 = "cd";
  return sealed;
}

// Gives the accepted size in bytes or the refusal's message, so both sides of a limit are compared
// as text.
std::string outcome(const Result<uint64_t>& result) {
  return result ? std::to_string(*result) : result.error().message();
}

TEST(MeteringIngest, KeysAndValuesOfEveryWrite) {
  // Only TENANT has a silo in the map, so the first run resolves and the second does not. Likewise
  // only the first error names a VM. One call thus covers both forms of each record.
  const auto prepared = prepare_metering_ingest(
      CN,
      summary(
          {run(0, TENANT), run(10, OTHER_TENANT)},
          {{.minute_of_period = 7, .error_ordinal = 1, .vm_uuid = VM}, {.minute_of_period = 59}}),
      RECEIVED, {{TENANT, SILO}});
  ASSERT_TRUE(prepared) << prepared.error().message();

  // The order here is that of the golden list: receipt, period, run records, run index, error
  // records, error index.
  std::vector<std::string> keys{prepared->receipt_key, prepared->period_key};
  for (const auto& r : prepared->run_records) keys.push_back(r.key);
  for (const auto& e : prepared->run_index) keys.push_back(e.key);
  for (const auto& r : prepared->error_records) keys.push_back(r.key);
  for (const auto& e : prepared->error_index) keys.push_back(e.key);
  const std::string cn = "0b7e8c9a-1d2f-4a3b-8c4d-5e6f7a8b9c0d",
                    file = "1c8f9dab-2e3f-4b4c-9d5e-6f7a8b9cad1e",
                    vm = "2d9faebc-3f4a-4c5d-8e6f-7a8b9cadbe2f",
                    instance = "3eafbfcd-4a5b-4d6e-9f7a-8b9cadbecf3a",
                    tenant = "4fb0c0de-5b6c-4e7f-8a8b-9cadbecfd04b",
                    other = "50c1d1ef-6c7d-4f80-9b9c-adbecfd0e15c",
                    project = "61d2e2f0-7d8e-4091-8cad-becfd0e1f26d",
                    silo = "72e3f301-8e9f-41a2-9dbe-cfd0e1f2037e",
                    nil = "00000000-0000-0000-0000-000000000000";
  // Ordinals and minutes are fixed-width hexadecimal, 10 as 0000000a and 59 as 3b, so keys sort in
  // numeric order. Each run is indexed by instance and by period, and an unresolved silo takes the
  // nil UUID to keep the key's shape. The error without a VM has no index entry, leaving one for
  // two errors.
  const std::vector<std::string> golden{
      "metering/file/by_id/" + cn + "/" + file,
      "metering/file/by_period/20250304T050000Z/" + cn + "/" + file,
      "metering/run/by_file/" + cn + "/" + file + "/" + vm + "/00000000",
      "metering/run/by_file/" + cn + "/" + file + "/" + vm + "/0000000a",
      "metering/run/by_instance/" + instance + "/20250304T050000Z/" + cn + "/" + file + "/00000000",
      "metering/run/by_period/20250304T050000Z/" + silo + "/" + tenant + "/" + project + "/" +
          instance + "/" + cn + "/" + file + "/00000000",
      "metering/run/by_instance/" + instance + "/20250304T050000Z/" + cn + "/" + file + "/0000000a",
      "metering/run/by_period/20250304T050000Z/" + nil + "/" + other + "/" + project + "/" +
          instance + "/" + cn + "/" + file + "/0000000a",
      "metering/error/by_file/" + cn + "/" + file + "/07/00000001",
      "metering/error/by_file/" + cn + "/" + file + "/3b/00000000",
      "metering/error/by_instance/" + vm + "/20250304T050000Z/" + cn + "/" + file + "/07/00000001",
  };
  EXPECT_EQ(keys, golden);

  // An index entry's value is the key of the record it leads to.
  EXPECT_EQ(prepared->period_value, prepared->receipt_key);
  EXPECT_EQ(prepared->run_index[0].value, prepared->run_records[0].key);
  // With two entries for each run, entry 3 is the second one of the second run.
  EXPECT_EQ(prepared->run_index[3].value, prepared->run_records[1].key);
  EXPECT_EQ(prepared->error_index[0].value, prepared->error_records[0].key);
  EXPECT_TRUE(prepared->receipt_value.ends_with(
      R"("received_at":"2025-03-04T06:02:03Z","run_count":2,"error_count":2})"));
  // The receipt names the sender passed as an argument, although the summary itself claims TENANT.
  EXPECT_TRUE(prepared->receipt_value.starts_with(R"({"authenticated_cn_uuid":")" + cn));
  EXPECT_TRUE(prepared->run_records[0].value.ends_with(
      R"(},"silo_id":")" + silo + R"(","attribution_source":"resolved_at_ingest"})"));
  // An unresolved run stores null in its value, while its period key holds the nil UUID.
  EXPECT_TRUE(prepared->run_records[1].value.ends_with(
      R"(},"silo_id":null,"attribution_source":"unresolved"})"));
  EXPECT_TRUE(prepared->run_records[1].value.contains(R"("silo_id":")" + other + "\""))
      << "the observation keeps the silo the summary gave it";
  EXPECT_EQ(record::to_json(prepared->error_records[1].record), prepared->error_records[1].value);

  // The same summary received a second later changes the receipt, which holds the time, but not
  // the run values.
  auto later = prepare_metering_ingest(
      CN,
      summary(
          {run(0, TENANT), run(10, OTHER_TENANT)},
          {{.minute_of_period = 7, .error_ordinal = 1, .vm_uuid = VM}, {.minute_of_period = 59}}),
      RECEIVED + 1s, {{TENANT, SILO}});
  EXPECT_NE(later->receipt_value, prepared->receipt_value);
  EXPECT_EQ(later->run_records[0].value, prepared->run_records[0].value);
  // The size worked out from the summary must equal that of the prepared writes; otherwise a
  // summary could pass the early check and still be refused at ingest, or the reverse.
  EXPECT_EQ(validate_metering_storage_size_with_silos(CN, summary({run(0, TENANT)}), RECEIVED,
                                                      {{TENANT, SILO}})
                .value(),
            validate_prepared_size(
                *prepare_metering_ingest(CN, summary({run(0, TENANT)}), RECEIVED, {{TENANT, SILO}}))
                .value());
  // Leaving out the silos counts every run as unresolved, the same as passing an empty map.
  EXPECT_EQ(validate_metering_storage_size(CN, summary({run(0, TENANT)}), RECEIVED).value(),
            validate_metering_storage_size_with_silos(CN, summary({run(0, TENANT)}), RECEIVED, {})
                .value());

  const auto empty = prepare_metering_ingest(CN, summary({}), RECEIVED, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->run_records.empty() && empty->run_index.empty() &&
              empty->error_records.empty() && empty->error_index.empty());
  EXPECT_TRUE(empty->receipt_value.ends_with(R"("run_count":0,"error_count":0})"));
}

// A run whose value is exactly `bytes` long.
metering::VmObservationRun run_of_size(size_t bytes, uint32_t ordinal = 0) {
  // Measures the value with an empty state, then pads the state with x, which JSON writes as one
  // byte each. The ordinal is included because its digits count too. The result is exact only for
  // a run without a resolved silo, and `bytes` must not be below the bare size.
  const auto bare = record::to_json(MeteringVmRun{.authenticated_cn_uuid = CN,
                                                  .source_file_id = FILE_ID,
                                                  .observation = run(ordinal, TENANT, "")});
  return run(ordinal, TENANT, std::string(bytes - bare.size(), 'x'));
}

TEST(MeteringIngest, RefusesValuesOver90000BytesAndMutationsOver8MiB) {
  // The limit is inclusive: 90,000 bytes pass and one more is refused, by the size check and by
  // the preparation alike.
  EXPECT_TRUE(prepare_metering_ingest(CN, summary({run_of_size(90'000)}), RECEIVED, {}));
  EXPECT_EQ(outcome(validate_metering_storage_size(CN, summary({run_of_size(90'001)}), RECEIVED)),
            "metering summary exceeds storage limits: serialized VM run value is 90001 bytes; "
            "limit is 90000");
  auto refusal = prepare_metering_ingest(CN, summary({run_of_size(90'001)}), RECEIVED, {});
  ASSERT_FALSE(refusal);
  // Callers can recognise the refusal by its type and need not read the message.
  EXPECT_TRUE(refusal.error().find<StoreError>()->is<StoreError::MeteringSummaryTooLarge>());

  auto padded = summary({});
  // The hash is copied into the receipt, so 90,000 characters plus 538 bytes of other content give
  // the 90,538 in the message.
  padded.summary_sha256 = std::string(90'000, 'f');
  EXPECT_EQ(outcome(validate_metering_storage_size(CN, padded, RECEIVED)),
            "metering summary exceeds storage limits: serialized receipt value is 90538 bytes; "
            "limit is 90000");

  // Runs of one size fill the mutation to exactly its limit, the last taking the remainder.
  constexpr size_t RUNS = 104;
  std::vector<metering::VmObservationRun> runs;
  // With 104 runs each value ends up below about 80,660 bytes, so the limit on the whole mutation
  // is reached before the limit on a single value.
  for (uint32_t i = 0; i != RUNS; ++i) runs.push_back(run_of_size(1000, i));
  // Taken from the real check, so keys, index entries and the receipt are already counted, and
  // only the padding is left to add.
  const uint64_t base = validate_metering_storage_size(CN, summary(runs), RECEIVED).value();
  const uint64_t room = METERING_MUTATION_LIMIT - base;
  // Each run grows by an equal share of the room, and the last also takes the remainder of the
  // division, so the additions come to exactly `room`. Key lengths do not change, as ordinals have
  // a fixed width there.
  for (uint32_t i = 0; i != RUNS; ++i)
    runs[i] = run_of_size(1000 + room / RUNS + (i + 1 == RUNS ? room % RUNS : 0), i);
  // 8 MiB is 8,388,608 bytes, and a mutation of exactly that size is still accepted.
  EXPECT_EQ(outcome(validate_metering_storage_size(CN, summary(runs), RECEIVED)), "8388608");
  // Rebuilds the last run with a single extra byte, the smallest step over the limit.
  runs.back() = run_of_size(1000 + room / RUNS + room % RUNS + 1, RUNS - 1);
  EXPECT_EQ(outcome(validate_metering_storage_size(CN, summary(runs), RECEIVED)),
            "metering summary exceeds storage limits: mutation is 8388609 key/value bytes; limit "
            "is 8388608");
}

}  // namespace
}  // namespace corvel::store
