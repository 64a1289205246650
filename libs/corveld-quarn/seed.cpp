/*
 * Gathers a VM's cloud-init seed files and packs them into a FAT16 image. The create spec and the
 * VM's JSON both go through seed_files, so the two sources follow the same rules. Meta-data and
 * user-data are filled in when the metadata lacks them, while network-config and vendor-data stay
 * absent. seed_image::build then writes only the files that are present.
 */
#include "corveld-quarn/seed.hpp"

#include "corvel-record/json.hpp"
#include "corveld-quarn/description.hpp"

namespace corvel::quarn {
namespace {

// A value that is not a string is written out as JSON, so metadata given as an object still yields
// a file. An empty string counts as present and suppresses the default.
std::optional<std::string> text_of(const JsonMap& map, std::string_view key) {
  const record::Value* value = map.find(key);
  if (!value) return std::nullopt;
  if (auto text = value->as_string()) return std::string(*text);
  return record::to_json(*value);
}

}  // namespace

SeedFiles seed_files(const JsonMap& customer_metadata, const JsonMap& internal_metadata,
                     const Uuid& uuid, const std::optional<std::string>& hostname,
                     const std::optional<std::string>& alias) {
  SeedFiles files;
  if (auto meta = text_of(customer_metadata, "cloud-init:meta-data")) {
    files.meta_data = std::move(*meta);
  } else {
    const std::string id = uuid.to_string();
    // The host name falls back from hostname to alias to the UUID.
    files.meta_data = fmt::format("# cloud-init meta-data\ninstance-id: {}\nlocal-hostname: {}\n",
                                  id, hostname.value_or(alias.value_or(id)));
  }
  files.network_config = text_of(customer_metadata, "cloud-init:network-config");
  files.user_data =
      text_of(customer_metadata, "cloud-init:user-data").value_or("#cloud-config\n{}\n");
  // Vendor data is read from the internal metadata, so a customer key of the same name has no
  // effect.
  files.vendor_data = text_of(internal_metadata, "cloud-init:vendor-data");
  return files;
}

SeedFiles build_seed_files(const VmCreateSpec& spec) {
  return seed_files(spec.customer_metadata, spec.internal_metadata, spec.uuid, spec.hostname,
                    spec.alias);
}

SeedFiles seed_files_of(const VmGetJson& vm) {
  return seed_files(vm.customer_metadata, vm.internal_metadata, vm.uuid, vm.hostname, vm.alias);
}

std::optional<std::string_view> nocloud_path(const JsonMap& metadata) {
  const record::Value* value = metadata.find("cloudinit_nocloud_path");
  // Unlike text_of, a value that is not a string counts as absent here.
  return value ? value->as_string() : std::nullopt;
}

namespace seed_image {

Result<std::string> build(const SeedFiles& files) {
  std::string image(IMAGE_BYTES, '\0');
  // The volume id and time are constants, not taken from the clock or the VM.
  auto volume = TRY(Fat16Writer::format(
      image, {.sectors_per_cluster = 4, .volume_id = VOLUME_ID, .label = LABEL}, EPOCH));
  TRY(volume.create_file("meta-data", files.meta_data));
  if (files.network_config) TRY(volume.create_file("network-config", *files.network_config));
  TRY(volume.create_file("user-data", files.user_data));
  if (files.vendor_data) TRY(volume.create_file("vendor-data", *files.vendor_data));
  // The image is returned only once the volume has closed without error.
  TRY(volume.close());
  return image;
}

}  // namespace seed_image
}  // namespace corvel::quarn
