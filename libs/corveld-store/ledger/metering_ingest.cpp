/*
 * Turns a metering summary into the keys and JSON values that storing it takes, then counts their
 * bytes against the store's limits. prepare_metering_ingest builds the receipt first, then the
 * runs and the scan errors with their index entries, and ends by passing the whole result to
 * validate_prepared_size, so a caller gets either a complete mutation within the limits or an
 * error. The two storage-size functions run the same preparation and keep just the byte count.
 * Nothing here reads or writes the store.
 */
#include "corveld-store/ledger/metering_ingest.hpp"

#include <limits>

#include <fmt/format.h>

#include "corvel-record/json.hpp"
#include "corveld-store/base/store_error.hpp"

namespace corvel::store {

namespace {

// Count, value size and total size refusals share this one error kind and differ in their text.
Error too_large(std::string text) {
  return Error::of(StoreError{StoreError::MeteringSummaryTooLarge{std::move(text)}});
}

// Gives text such as 20240305T140000Z. Its parts run from year to second at fixed width, so keys
// sort by time and the text holds no slash that would split the segment.
std::string period_text(Time period_start) {
  return period_start.format("%Y%m%dT%H%M%SZ");
}

}  // namespace

Result<PreparedMeteringIngest> prepare_metering_ingest(const Uuid& cn,
                                                       const metering::MeteringSummary& summary,
                                                       Time received_at,
                                                       const TenantSilos& tenant_silos) {
  const auto& content = summary.content;
  // Checked before the counts are narrowed to 32 bits for the receipt, where 4,294,967,296 runs
  // would otherwise be recorded as 0.
  constexpr auto MOST = std::numeric_limits<uint32_t>::max();
  if (content.runs.size() > MOST) return too_large("run count exceeds u32");
  if (content.errors.size() > MOST) return too_large("error count exceeds u32");

  const Uuid& file = content.source.file_id;
  const std::string period = period_text(content.source.period_start);

  // The record writer cannot fail, so no serialisation error can arise here.
  PreparedMeteringIngest prepared{
      .receipt = {.authenticated_cn_uuid = cn,
                  .source = content.source,
                  .summary_sha256 = summary.summary_sha256,
                  .schema_version = content.schema_version,
                  .summarizer_version = content.summarizer_version,
                  .coverage = content.coverage,
                  .received_at = received_at,
                  .run_count = static_cast<uint32_t>(content.runs.size()),
                  .error_count = static_cast<uint32_t>(content.errors.size())},
      .receipt_key = fmt::format("metering/file/by_id/{}/{}", cn, file),
  };
  prepared.receipt_value = record::to_json(prepared.receipt);
  // The period comes first so that a scan of one period finds its files across nodes; the value
  // leads back to the receipt.
  prepared.period_key = fmt::format("metering/file/by_period/{}/{}/{}", period, cn, file);
  prepared.period_value = prepared.receipt_key;

  prepared.run_records.reserve(content.runs.size());
  prepared.run_index.reserve(2 * content.runs.size());
  for (const auto& run : content.runs) {
    std::optional<Uuid> silo;
    // A tenant missing from the map is no error: its run is stored without a silo and marked
    // Unresolved.
    if (auto found = tenant_silos.find(run.tenant_id); found != tenant_silos.end()) {
      silo = found->second;
    }
    MeteringVmRun record{
        .authenticated_cn_uuid = cn,
        .source_file_id = file,
        .observation = run,
        .silo_id = silo,
        .attribution_source = silo ? metering::MeteringAttributionSource::ResolvedAtIngest
                                   : metering::MeteringAttributionSource::Unresolved};
    // Eight hex digits keep 32-bit ordinals in numeric order when keys are compared as text: 26
    // becomes 0000001a.
    const auto ordinal = fmt::format("{:08x}", run.run_ordinal);
    auto key = fmt::format("metering/run/by_file/{}/{}/{}/{}", cn, file, run.vm_uuid, ordinal);
    prepared.run_index.push_back({fmt::format("metering/run/by_instance/{}/{}/{}/{}/{}",
                                              run.instance_id, period, cn, file, ordinal),
                                  key});
    // An unresolved run puts a default Uuid in the silo segment, so the key keeps its number of
    // segments and the run still turns up in a scan of its period.
    prepared.run_index.push_back({fmt::format("metering/run/by_period/{}/{}/{}/{}/{}/{}/{}/{}",
                                              period, silo.value_or(Uuid{}), run.tenant_id,
                                              run.project_id, run.instance_id, cn, file, ordinal),
                                  key});
    // Serialized before the next line moves the record away. The key is likewise copied into both
    // index entries first and moved last.
    auto value = record::to_json(record);
    prepared.run_records.push_back({std::move(record), std::move(key), std::move(value)});
  }

  prepared.error_records.reserve(content.errors.size());
  for (const auto& error : content.errors) {
    MeteringStoredError record{.authenticated_cn_uuid = cn, .source_file_id = file, .error = error};
    // Minute 59 with ordinal 2 gives 3b/00000002, so a file's errors sort by minute and then by
    // ordinal.
    const auto place = fmt::format("{:02x}/{:08x}", error.minute_of_period, error.error_ordinal);
    auto key = fmt::format("metering/error/by_file/{}/{}/{}", cn, file, place);
    // An error that names no VM is reachable through its file alone.
    if (error.vm_uuid) {
      prepared.error_index.push_back({fmt::format("metering/error/by_instance/{}/{}/{}/{}/{}",
                                                  *error.vm_uuid, period, cn, file, place),
                                      key});
    }
    auto value = record::to_json(record);
    prepared.error_records.push_back({record, std::move(key), std::move(value)});
  }

  TRY(validate_prepared_size(prepared));
  return prepared;
}

// Checks single record values first, so an oversized record is reported by kind before the total
// is considered. The sum has to cover each key and value of the mutation: a new container in
// PreparedMeteringIngest needs its own loop here.
Result<uint64_t> validate_prepared_size(const PreparedMeteringIngest& prepared) {
  auto oversized = [](std::string_view what, const std::string& value) -> std::optional<Error> {
    // The limit is inclusive: 90,000 bytes pass and 90,001 do not.
    if (value.size() <= METERING_VALUE_LIMIT) return std::nullopt;
    return too_large(fmt::format("serialized {} value is {} bytes; limit is {}", what, value.size(),
                                 METERING_VALUE_LIMIT));
  };
  if (auto error = oversized("receipt", prepared.receipt_value)) return *error;
  for (const auto& run : prepared.run_records)
    if (auto error = oversized("VM run", run.value)) return *error;
  for (const auto& error_record : prepared.error_records)
    if (auto error = oversized("scan error", error_record.value)) return *error;

  uint64_t total = 0;
  bool overflowed = false;
  auto add = [&](const std::string& bytes) {
    // The builtin stores the wrapped sum and returns true on overflow; the flag stays set through
    // later additions that do not overflow.
    overflowed |= __builtin_add_overflow(total, uint64_t{bytes.size()}, &total);
  };
  add(prepared.receipt_value);
  add(prepared.receipt_key);
  add(prepared.period_key);
  add(prepared.period_value);
  for (const auto& run : prepared.run_records) {
    add(run.key);
    add(run.value);
  }
  for (const auto& entry : prepared.run_index) {
    add(entry.key);
    add(entry.value);
  }
  for (const auto& entry : prepared.error_index) {
    add(entry.key);
    add(entry.value);
  }
  for (const auto& error_record : prepared.error_records) {
    add(error_record.key);
    add(error_record.value);
  }
  // Tested before the limit, because a wrapped total could look small enough to pass.
  if (overflowed) return too_large("mutation byte count overflow");
  if (total > METERING_MUTATION_LIMIT) {
    return too_large(
        fmt::format("mutation is {} key/value bytes; limit is {}", total, METERING_MUTATION_LIMIT));
  }
  return total;
}

// The count can differ from one with silos resolved, since silo_id and attribution_source are part
// of each serialized run.
Result<uint64_t> validate_metering_storage_size(const Uuid& cn,
                                                const metering::MeteringSummary& summary,
                                                Time received_at) {
  return validate_metering_storage_size_with_silos(cn, summary, received_at, {});
}

// Builds the complete mutation and discards it, so it costs as much as preparing the ingest and
// refuses the same summaries.
Result<uint64_t> validate_metering_storage_size_with_silos(const Uuid& cn,
                                                           const metering::MeteringSummary& summary,
                                                           Time received_at,
                                                           const TenantSilos& tenant_silos) {
  return validate_prepared_size(
      TRY(prepare_metering_ingest(cn, summary, received_at, tenant_silos)));
}

}  // namespace corvel::store
