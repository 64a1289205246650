// The records of the storage daemon's admin API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::dorvad {

struct Workspace {
  std::string name;
  Time created_at;
  std::optional<std::string> description;
  /// Absent where no limit is set.
  std::optional<uint64_t> quota_bytes;
  std::optional<uint64_t> quota_objects;
  uint64_t used_bytes = 0;
  uint64_t used_objects = 0;
  bool usage_backfilled = false;
  std::optional<Uuid> tenant_uuid;
  std::optional<Uuid> silo_id;
  uint32_t tenant_shard = 0;
  uint16_t region = 0;
  CORVEL_DESCRIBED;
};

/// A quota that is neither set nor cleared stays as it is.
struct WorkspaceQuotaRequest {
  std::optional<uint64_t> quota_bytes;
  std::optional<uint64_t> quota_objects;
  bool clear_quota_bytes = false;
  bool clear_quota_objects = false;
  CORVEL_DESCRIBED;
};

struct AccessKey {
  std::string access_key_id;
  std::string user;
  Time created_at;
  std::string status;
  /// Only the reply that creates the key has it.
  std::optional<std::string> secret_access_key;
  std::string workspace;
  CORVEL_DESCRIBED;
};

enum class ScopeLevel { Read, ReadWrite, Full };
CORVEL_DESCRIBED_ENUM(ScopeLevel);

/// One bucket that a scoped access key may reach.
struct ScopeEntry {
  std::string bucket;
  ScopeLevel level = ScopeLevel::Read;
  std::optional<std::string> key_prefix;
  CORVEL_DESCRIBED;
};

struct ScopedAccessKeyRequest {
  std::vector<ScopeEntry> scope;
  CORVEL_DESCRIBED;
};

}  // namespace corvel::dorvad
