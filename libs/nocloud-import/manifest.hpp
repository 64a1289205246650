// The manifest of an imported vendor image: a public, active bhyve volume image that boots with
// UEFI, uses virtio devices and reads its configuration from a NoCloud seed.
#pragma once

#include <cstdint>
#include <string>

#include "corvel-base/uuid.hpp"
#include "corvel-record/value.hpp"

namespace corvel::nocloud::manifest {

struct ManifestInput {
  std::string name;
  std::string version;
  std::string published_at;
  std::string os;
  std::string sha1;  ///< of the compressed file as stored
  std::string description;
  std::string homepage;
  Uuid uuid;
  uint64_t size = 0;        ///< of the compressed file, in bytes
  uint64_t image_size = 0;  ///< of the disk, in MiB
  bool ssh_key = false;
};

/// Every member always present, each object's keys in byte order.
record::Value build(const ManifestInput& input);

}  // namespace corvel::nocloud::manifest
