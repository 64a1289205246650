// The cloud-init NoCloud seed of a bhyve guest: the texts of its four files, from the guest's
// metadata, and the seed volume itself, a 16 MiB FAT16 image labelled CIDATA. The image is built
// in memory with fixed timestamps, so equal seed files give equal bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-quarn/fat.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

struct VmGetJson;

struct SeedFiles {
  std::string meta_data;
  std::string user_data;
  std::optional<std::string> network_config;
  std::optional<std::string> vendor_data;

  bool operator==(const SeedFiles&) const = default;
};

/// "cloud-init:meta-data", ":user-data" and ":network-config" of the customer metadata, and
/// "cloud-init:vendor-data" of the internal metadata; a string as it is, any other value as
/// compact JSON. Without meta-data the instance is named by its UUID and host name.
SeedFiles seed_files(const JsonMap& customer_metadata, const JsonMap& internal_metadata,
                     const Uuid& uuid, const std::optional<std::string>& hostname,
                     const std::optional<std::string>& alias);
SeedFiles build_seed_files(const VmCreateSpec& spec);
SeedFiles seed_files_of(const VmGetJson& vm);

/// The seed disk's device, as normalisation stored it under "cloudinit_nocloud_path".
std::optional<std::string_view> nocloud_path(const JsonMap& metadata);

namespace seed_image {

inline constexpr size_t IMAGE_BYTES = 16 * 1024 * 1024;
inline constexpr uint32_t VOLUME_ID = 0x43494441;
inline constexpr std::string_view LABEL = "CIDATA";

/// The fixed clock of the image: 1980-01-01 00:00:00.
inline constexpr FatTimestamp EPOCH{};

/// The whole volume: meta-data, network-config, user-data, vendor-data, those that are present.
Result<std::string> build(const SeedFiles& files);

}  // namespace seed_image
}  // namespace corvel::quarn
