// The one mutation that accepting a metering summary writes: the file's receipt, a record per VM
// run and per scan error, and the index entries that find them again by period and by instance,
// each with its exact key and value bytes. Preparation reads no stored state; it refuses a summary
// whose mutation would break the store's size limits before anything is written.
//
// Keys are ASCII segments joined by "/", every segment of a fixed width, so that a prefix scan by
// period or instance finds exactly its records. An index value is the key of its record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-metering/summary.hpp"
#include "corveld-store/ledger/metering_records.hpp"

namespace corvel::store {

/// The most bytes one record value may hold, and one mutation in all.
inline constexpr uint64_t METERING_VALUE_LIMIT = 90'000;
inline constexpr uint64_t METERING_MUTATION_LIMIT = 8'388'608;

struct KeyValue {
  std::string key;
  std::string value;
};

template <class Record>
struct PreparedRecord {
  Record record;
  std::string key;
  std::string value;
};

struct PreparedMeteringIngest {
  MeteringFileReceipt receipt;
  std::string receipt_key;
  std::string receipt_value;
  std::string period_key;
  std::string period_value;
  std::vector<PreparedRecord<MeteringVmRun>> run_records;
  std::vector<KeyValue> run_index;  ///< two a run: its instance entry, then its period entry
  std::vector<PreparedRecord<MeteringStoredError>> error_records;
  std::vector<KeyValue> error_index;  ///< one for each error that names a VM
};

using TenantSilos = std::map<Uuid, Uuid>;

/// The records, keys and values of accepting `summary` from the compute node authenticated as
/// `cn`. The summary's own claim of its node is not read.
Result<PreparedMeteringIngest> prepare_metering_ingest(const Uuid& cn,
                                                       const metering::MeteringSummary& summary,
                                                       Time received_at,
                                                       const TenantSilos& tenant_silos);

/// The key/value bytes of the mutation, or the limit it breaks.
Result<uint64_t> validate_prepared_size(const PreparedMeteringIngest& prepared);

/// The bytes that accepting `summary` would write with no silo resolved.
Result<uint64_t> validate_metering_storage_size(const Uuid& cn,
                                                const metering::MeteringSummary& summary,
                                                Time received_at);

Result<uint64_t> validate_metering_storage_size_with_silos(const Uuid& cn,
                                                           const metering::MeteringSummary& summary,
                                                           Time received_at,
                                                           const TenantSilos& tenant_silos);

}  // namespace corvel::store
