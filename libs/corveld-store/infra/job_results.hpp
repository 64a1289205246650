// Small payloads that other records carry: the source dataset of an instance migration, and the
// results that agents attach to finished send and FoundationDB command jobs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-record/described.hpp"

namespace corvel::store {

struct SourceFilesystemDetails {
  std::string dataset;
  std::optional<uint64_t> original_quota_bytes;
  std::optional<uint64_t> original_refreservation_bytes;
  std::vector<std::string> snapshots;  ///< In send and receive order.
  bool encrypted = false;
  CORVEL_DESCRIBED;
};

struct ZfsSendResult {
  uint64_t bytes_streamed = 0;
  CORVEL_DESCRIBED;
};

struct FdbCliResult {
  std::string exec;
  std::string stdout_;  ///< The key is "stdout".
  std::string stderr_;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
