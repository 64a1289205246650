/*
 * Turns the text of a zone's exported configuration, ZFS property values and JSON metadata files
 * into the typed fields of a VM description. `apply_export` fills most of the record and sets
 * `zonepath`, which `read_metadata` then uses to find its file, so the export has to be applied
 * first. Attributes that are absent or do not parse become an absent value, zero or false instead
 * of an error. The remaining functions are independent conversions that keep no state between
 * calls.
 */
#include "corveld-quarn/description.hpp"

#include <cerrno>

#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/files.hpp"

namespace corvel::quarn {
namespace {

constexpr Logger LOG{"corveld_quarn::lifecycle::get"};
constexpr uint64_t GIB = 1024ull * 1024 * 1024;

// Returns the text unchanged when `from` does not occur; the match may sit anywhere, not just at
// the start.
std::string replace_first(std::string_view text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  if (at == std::string_view::npos) return std::string(text);
  return fmt::format("{}{}{}", text.substr(0, at), to, text.substr(at + from.size()));
}

std::optional<Uuid> uuid_of(std::string_view text) {
  auto uuid = Uuid::parse(text);
  return uuid ? std::optional(*uuid) : std::nullopt;
}

/// RFC 3339 with an offset, in UTC.
std::optional<Time> timestamp_of(std::string_view text) {
  auto time = Time::parse(text);
  return time ? std::optional(*time) : std::nullopt;
}

Result<std::pair<JsonMap, JsonMap>> metadata_maps(const Path& file, const std::string& bytes) {
  auto document = record::from_json(bytes);
  if (!document) {
    return invalid_payload("parse {}: {}", from_utf8_lossy(file.native()),
                           document.error().message());
  }
  if (!document->is_object()) {
    return invalid_payload("{} is not a JSON object", from_utf8_lossy(file.native()));
  }
  // Either member having the wrong type fails the whole pair, so a caller never gets one map
  // without the other.
  return std::pair{TRY(metadata_member(*document, "customer_metadata", file)),
                   TRY(metadata_member(*document, "internal_metadata", file))};
}

}  // namespace

VmGetJson VmGetJson::skeleton(const Uuid& uuid) {
  return {.uuid = uuid, .zonename = uuid.to_string()};
}

// Folds zone states into two coarser ones; any state not listed, such as "running", passes through
// unchanged.
std::string quarn_state(std::string_view zone_state) {
  if (zone_state == "installed" || zone_state == "ready" || zone_state == "down" ||
      zone_state == "shutting_down" || zone_state == "empty") {
    return "stopped";
  }
  if (zone_state == "configured" || zone_state == "incomplete") return "provisioning";
  return std::string(zone_state);
}

// The listed brand and zonepath are used only where the export leaves its own empty. The other
// fields set here are overwritten even when the export lacks them, so no earlier value survives.
void apply_export(VmGetJson& vm, const ParsedExport& parsed, std::string_view listed_brand,
                  std::string_view listed_zonepath) {
  vm.brand = parsed.brand.empty() ? std::string(listed_brand) : parsed.brand;
  vm.zonepath = parsed.zonepath.empty() ? std::string(listed_zonepath) : parsed.zonepath;
  vm.autoboot = parsed.autoboot;
  vm.alias = parsed.alias;
  vm.nics = parsed.nics;
  vm.max_physical_memory = parsed.max_physical_memory.value_or(0);

  const TextMap& attrs = parsed.attrs;
  vm.hostname = entry_of(attrs, "hostname");
  vm.dns_domain = entry_of(attrs, "dns-domain");
  // The loop below appends, so old entries must go first. Empty pieces are dropped: "a,,b" gives
  // "a" and "b".
  vm.resolvers.clear();
  if (auto resolvers = entry_of(attrs, "resolvers")) {
    for (const std::string_view piece : split(*resolvers, ",")) {
      if (!piece.empty()) vm.resolvers.emplace_back(piece);
    }
  }
  vm.owner_uuid = entry_of(attrs, "owner-uuid").and_then(uuid_of);
  vm.billing_id = entry_of(attrs, "billing-id").and_then(uuid_of);
  vm.create_timestamp = entry_of(attrs, "create-timestamp").and_then(timestamp_of);
  // An absent attribute compares unequal to "true" and so reads as false, as does any other
  // spelling.
  vm.do_not_inventory = entry_of(attrs, "do-not-inventory") == "true";
  vm.ram = entry_of(attrs, "ram").and_then(unsigned_decimal<uint64_t>);
  vm.vcpus = entry_of(attrs, "vcpus").and_then(unsigned_decimal<uint32_t>);
  vm.flexible_disk_size =
      entry_of(attrs, "flexible-disk-size").and_then(unsigned_decimal<uint64_t>).value_or(0);
}

DiskJson device_to_disk(const Resource& device) {
  const TextMap& props = device.property_values;
  DiskJson disk;
  // "/dev/zvol/rdsk/zones/x/disk0" gives the path "/dev/zvol/dsk/zones/x/disk0" and the zvol
  // "zones/x/disk0". A match with neither prefix leaves `zvol` unset.
  if (auto match = entry_of(device.settings, "match")) {
    disk.path = replace_first(*match, "/dev/zvol/rdsk/", "/dev/zvol/dsk/");
    auto zvol = strip_prefix(*match, "/dev/zvol/rdsk/");
    if (!zvol) zvol = strip_prefix(*match, "/dev/zvol/dsk/");
    if (zvol) disk.zvol = std::string(*zvol);
  }
  disk.model = entry_of(props, "model");
  disk.media = entry_of(props, "media");
  auto size = entry_of(props, "size");
  // "image-size" counts only when "size" is missing; a "size" that is present but unparsable
  // yields 0.
  if (!size) size = entry_of(props, "image-size");
  disk.size = size.and_then(unsigned_decimal<uint64_t>).value_or(0);
  disk.boot = entry_of(props, "boot") == "true";
  disk.image_uuid = entry_of(props, "image-uuid").and_then(uuid_of);
  disk.block_size = entry_of(props, "volblocksize").and_then(unsigned_decimal<uint64_t>);
  return disk;
}

// Takes the last path component before the '@', so "zones/<uuid>@snap" gives the UUID. An origin
// whose component is not a UUID gives no image.
std::optional<Uuid> image_uuid_from_origin(std::string_view origin) {
  origin = origin.substr(0, origin.find('@'));
  if (const size_t slash = origin.rfind('/'); slash != std::string_view::npos) {
    origin.remove_prefix(slash + 1);
  }
  return uuid_of(origin);
}

// "/zones/abc" becomes "zones/abc", which is right only while a dataset is mounted at the path of
// its own name.
std::string zone_dataset_of(std::string_view zonepath) {
  return std::string(trim_start(zonepath, '/'));
}

uint64_t quota_gib(const std::optional<std::string>& refquota,
                   const std::optional<std::string>& quota) {
  const auto ref = refquota.and_then(unsigned_decimal<uint64_t>);
  // A refquota that is absent, unparsable or 0 falls through to quota. Division rounds down:
  // 1610612736 bytes gives 1, and a nonzero refquota below 1 GiB gives 0 without consulting quota.
  if (ref && *ref != 0) return *ref / GIB;
  return quota.and_then(unsigned_decimal<uint64_t>).value_or(0) / GIB;
}

std::optional<uint64_t> refreservation_bytes(const std::optional<std::string>& value) {
  const auto bytes = value.and_then(unsigned_decimal<uint64_t>);
  // Zero is reported as no reservation; an absent value is not equal to 0 and is returned as
  // absent below.
  if (bytes == 0) return std::nullopt;
  return bytes;
}

// The first boot disk decides, even if later ones are also marked; the origin's image stands in
// when that disk names none or no disk boots.
std::optional<Uuid> image_uuid_of(const std::vector<DiskJson>& disks,
                                  const std::optional<Uuid>& origin_image) {
  for (const DiskJson& disk : disks) {
    if (disk.boot) return disk.image_uuid ? disk.image_uuid : origin_image;
  }
  return origin_image;
}

Result<JsonMap> metadata_member(const record::Value& document, std::string_view member,
                                const Path& file) {
  const record::Value* value = document.find(member);
  // A missing or null member counts as empty; only a value of another type is an error.
  if (!value || value->is_null()) return JsonMap{};
  if (const JsonMap* map = value->as_object()) return *map;
  return invalid_payload("{} in {} is not an object", member, from_utf8_lossy(file.native()));
}

void read_metadata(VmGetJson& vm) {
  const Path file = Path(vm.zonepath) / "config" / "metadata.json";
  auto bytes = read_metadata_file(file);
  Result<std::pair<JsonMap, JsonMap>> maps = bytes ? metadata_maps(file, *bytes) : bytes.error();
  if (!maps) {
    const QuarnError* cause = quarn_error_in(maps.error());
    const auto* io = cause ? cause->get_if<QuarnError::Io>() : nullptr;
    // A metadata file that does not exist is normal and stays silent; every other failure is
    // logged, and none reaches the caller.
    if (!(io && is_os_error(io->source, ENOENT))) {
      LOG.warn("ignoring zone metadata zonepath={} error={}", vm.zonepath, maps.error().message());
    }
    // Both maps are emptied so that a reused record does not keep metadata from an earlier read.
    vm.customer_metadata = {};
    vm.internal_metadata = {};
    return;
  }
  vm.customer_metadata = std::move(maps->first);
  vm.internal_metadata = std::move(maps->second);
}

// An unreadable file, invalid JSON and a non-object all give an empty map without a log line, so
// callers cannot tell them from an empty object.
JsonMap read_config_map(const Path& path) {
  auto bytes = read_file(path);
  if (!bytes) return {};
  auto value = record::from_json(*bytes);
  if (!value || !value->is_object()) return {};
  return std::move(*value->as_object());
}

}  // namespace corvel::quarn
