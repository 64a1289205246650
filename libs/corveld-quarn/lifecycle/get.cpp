/*
 * Builds a zone's description afresh on each call by layering several host sources over an empty
 * skeleton. get looks the zone up and hands its listing to reconstruct; list does this for each
 * zone, and lookup_by_alias searches that result. The listing and the export are required, while
 * unreadable ZFS properties only leave fields unset.
 */
#include "corveld-quarn/lifecycle/get.hpp"

#include "corvel-base/log.hpp"
#include "corveld-quarn/export.hpp"

namespace corvel::quarn {
namespace {

constexpr Logger LOG{"corveld_quarn::lifecycle::get"};

std::optional<std::string> prop(const PropertyMap& props, const std::string& name) {
  const auto found = props.find(name);
  if (found == props.end()) return std::nullopt;
  return found->second;
}

}  // namespace

Result<std::optional<VmGetJson>> get(ZoneHost& host, const Uuid& uuid) {
  const auto listing = TRY(host.zone_info(uuid));
  if (!listing) return std::optional<VmGetJson>();
  return std::optional<VmGetJson>(TRY(reconstruct(host, uuid, *listing)));
}

Result<VmGetJson> reconstruct(ZoneHost& host, const Uuid& uuid, const ZoneSummary& listing) {
  const ParsedExport parsed = ParsedExport::parse(TRY(host.zonecfg_export(uuid)));

  VmGetJson vm = VmGetJson::skeleton(uuid);
  vm.zoneid = listing.zoneid;
  vm.zone_state = listing.state;
  vm.state = quarn_state(listing.state);
  // Comes before the steps below, which find the config directory and the dataset through
  // vm.zonepath.
  apply_export(vm, parsed, listing.brand, listing.zonepath);

  read_metadata(vm);
  const Path config = Path(vm.zonepath) / "config";
  vm.tags = read_config_map(config / "tags.json");
  vm.routes = read_config_map(config / "routes.json");

  std::optional<Uuid> origin_image;
  if (const std::string dataset = zone_dataset_of(vm.zonepath); !dataset.empty()) {
    // A dataset that cannot be read leaves the quota at 0 and the origin unknown.
    const PropertyMap props =
        host.zfs_get_props(dataset, {"quota", "refquota", "origin"}).value_or(PropertyMap{});
    vm.quota = quota_gib(prop(props, "refquota"), prop(props, "quota"));
    origin_image = prop(props, "origin").and_then(image_uuid_from_origin);
  }

  for (const Resource& device : parsed.devices) {
    DiskJson disk = device_to_disk(device);
    if (disk.zvol) {
      // A failed read leaves this disk's refreservation unset; the disk is still listed.
      if (auto props = host.zfs_get_props(*disk.zvol, {"refreservation"})) {
        disk.refreservation = refreservation_bytes(prop(*props, "refreservation"));
      }
    }
    vm.disks.push_back(std::move(disk));
  }
  // Needs the complete disk list, so it follows the loop.
  vm.image_uuid = image_uuid_of(vm.disks, origin_image);
  return vm;
}

Result<std::vector<VmGetJson>> list(ZoneHost& host) {
  std::vector<VmGetJson> zones;
  for (const Uuid& uuid : TRY(host.list_zone_uuids())) {
    auto described = get(host, uuid);
    if (!described) {
      LOG.warn("skipping zone that failed to reconstruct uuid={} error={}", uuid.to_string(),
               described.error().message());
    } else if (*described) {
      // A zone that vanished since the UUIDs were listed comes back empty and is dropped without a
      // log line.
      zones.push_back(std::move(**described));
    }
  }
  return zones;
}

Result<std::optional<Uuid>> lookup_by_alias(ZoneHost& host, std::string_view alias) {
  // Describes all zones before comparing. A zone that list skipped cannot match, so an empty
  // result does not prove the alias is free.
  for (const VmGetJson& vm : TRY(list(host))) {
    if (vm.alias == alias) return std::optional<Uuid>(vm.uuid);
  }
  return std::optional<Uuid>();
}

}  // namespace corvel::quarn
