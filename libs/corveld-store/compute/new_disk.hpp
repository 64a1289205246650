// One disk of an instance create or of a package's default disks, as the caller asks for it.
#pragma once

#include <cstdint>
#include <optional>

#include "corvel-record/described.hpp"
#include "corveld-store/compute/storage_class.hpp"

namespace corvel::store {

enum class DiskRole { Boot, Data };
CORVEL_DESCRIBED_ENUM(DiskRole);

/// A small fixed-size value; an absent member is "not given", and reading fills in no default.
struct NewDisk {
  DiskRole role = DiskRole::Data;
  std::optional<DiskType> type;
  std::optional<StorageClass> storage_class;
  std::optional<uint64_t> size_bytes;
  std::optional<uint8_t> replicas;
  std::optional<DataDiskTier> tier;
  CORVEL_DESCRIBED;

  /// The same request with its type settled: a given type stays, even against the class;
  /// otherwise a replicated class makes it replicated, and anything else local.
  NewDisk with_type() const;
};

}  // namespace corvel::store
