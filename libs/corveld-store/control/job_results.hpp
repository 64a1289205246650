// What the jobs of the quota dance and of an image build carry and report, and the record of the
// console's client secret on its way to the zones that run the console.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvel-base/secret.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/value.hpp"

namespace corvel::store {

/// The leg of a migration's quota dance that a `migrate_quota_dance` job performs.
struct QuotaDanceOp {
  struct SaveAndClear {};
  struct Restore {
    std::optional<uint64_t> quota_bytes;
    std::optional<uint64_t> refreservation_bytes;
    CORVEL_DESCRIBED;
  };
  CORVEL_ONE_OF(QuotaDanceOp, SaveAndClear, Restore);
};

/// The result of a save leg: the dataset's values as they were, none where one was unset.
struct QuotaDanceSaveResult {
  std::optional<uint64_t> quota_bytes;
  std::optional<uint64_t> refreservation_bytes;
  CORVEL_DESCRIBED;
};

/// The result of a successful `nocloud_build` job.
struct NocloudBuildResult {
  std::string sha256;
  uint64_t size_bytes = 0;
  record::Value manifest;
  std::string name;
  std::string os;
  std::string version;
  CORVEL_DESCRIBED;
};

/// The rollout of the console's client secret to every zone that runs the console. The store
/// holds at most one.
struct ConsoleSecretRollout {
  Uuid id;
  Secret client_secret;
  uint64_t generation = 0;
  Time created_at;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::store
