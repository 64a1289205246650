// The description of an existing zone, rebuilt from what the host says of it: its entry in the
// zone list, its configuration export, the ZFS properties of its datasets and the documents in
// its config/ folder. Everything read back is read tolerantly; only the zone list and the export
// themselves can fail a description, and those reads are the host backend's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corveld-quarn/export.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

struct DiskJson {
  std::string path;  ///< the block device
  std::optional<std::string> zvol;
  std::optional<std::string> model;
  std::optional<std::string> media;
  uint64_t size = 0;
  bool boot = false;
  std::optional<Uuid> image_uuid;
  std::optional<uint64_t> block_size;
  std::optional<uint64_t> refreservation;  ///< bytes, from ZFS

  bool operator==(const DiskJson&) const = default;
};

struct VmGetJson {
  Uuid uuid;
  std::string zonename;
  std::optional<int64_t> zoneid;
  std::string brand;
  std::string state;       ///< by `quarn_state`
  std::string zone_state;  ///< as the zone list prints it
  std::string zonepath;
  bool autoboot = false;
  std::optional<std::string> alias;
  std::optional<std::string> hostname;
  std::optional<std::string> dns_domain;
  std::vector<std::string> resolvers;
  std::optional<Uuid> owner_uuid;
  std::optional<Uuid> billing_id;
  std::optional<Uuid> image_uuid;
  std::optional<Time> create_timestamp;
  bool do_not_inventory = false;
  std::optional<uint64_t> ram;
  std::optional<uint32_t> vcpus;
  uint64_t max_physical_memory = 0;
  uint64_t flexible_disk_size = 0;
  uint64_t quota = 0;  ///< GiB
  std::vector<NicJson> nics;
  std::vector<DiskJson> disks;
  JsonMap customer_metadata;
  JsonMap internal_metadata;
  JsonMap tags;
  JsonMap routes;

  /// The empty description of the zone: its UUID and name, nothing else.
  static VmGetJson skeleton(const Uuid& uuid);

  bool operator==(const VmGetJson&) const = default;
};

/// "running"; "stopped" for installed, ready, down, shutting_down and empty; "provisioning" for
/// configured and incomplete; any other state as it is.
std::string quarn_state(std::string_view zone_state);

/// Takes over the export's brand and zone path where it has them (else the zone list's, given
/// here), its autoboot flag, alias, NICs, memory cap and attributes.
void apply_export(VmGetJson& vm, const ParsedExport& parsed, std::string_view listed_brand,
                  std::string_view listed_zonepath);

DiskJson device_to_disk(const Resource& device);

/// The image of a dataset cloned from "pool/UUID@snapshot"; none for "-".
std::optional<Uuid> image_uuid_from_origin(std::string_view origin);

/// The dataset of a zone path, without its leading "/"; empty for "/".
std::string zone_dataset_of(std::string_view zonepath);

/// The quota in GiB: refquota when it is a number other than 0, else quota, else 0.
uint64_t quota_gib(const std::optional<std::string>& refquota,
                   const std::optional<std::string>& quota);

/// A volume's refreservation when it is a number other than 0.
std::optional<uint64_t> refreservation_bytes(const std::optional<std::string>& value);

/// The image of the first boot disk, else the one of the zone dataset's origin.
std::optional<Uuid> image_uuid_of(const std::vector<DiskJson>& disks,
                                  const std::optional<Uuid>& origin_image);

/// A member of metadata.json: absent or null is empty, an object its members, anything else the
/// invalid-payload error "{member} in {file} is not an object".
Result<JsonMap> metadata_member(const record::Value& document, std::string_view member,
                                const Path& file);

/// Both metadata maps of zonepath/config/metadata.json. A missing file gives empty maps; any
/// other fault is logged as the warning "ignoring zone metadata" and gives empty maps too.
void read_metadata(VmGetJson& vm);

/// A JSON object file, whole; anything else, or no file, gives the empty map.
JsonMap read_config_map(const Path& path);

}  // namespace corvel::quarn
