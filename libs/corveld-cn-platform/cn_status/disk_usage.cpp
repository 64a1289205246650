/*
 * Splits the pool's space by running `zfs get` once, parsing the listing into a map keyed by
 * dataset name, and looking up in it the datasets that belong to each VM. `sample` passes one
 * zeroed `DiskUsage` through three accounting steps and derives the system's share last, because
 * that figure needs the results of them all. A failed or unparsable listing, or one without the
 * pool's root dataset, fails the whole sample. A missing volume, zone or cores dataset is merely
 * skipped.
 */
#include "corveld-cn-platform/cn_status/disk_usage.hpp"

#include "corvel-base/number.hpp"
#include "corvel-base/text.hpp"
#include "corvel-record/one_of.hpp"
#include "corvel-record/table.hpp"

namespace corvel::cn_platform {
namespace {

// What follows this prefix in a disk's device path is the dataset name of its volume.
constexpr std::string_view VOLUME_PREFIX = "/dev/zvol/rdsk/";

Error usage_failure(DiskUsageError::Kind kind) {
  return Error::of(DiskUsageError{std::move(kind)});
}

/// A property as a count: digits after an optional "+", within 64 bits; anything else is 0.
uint64_t count(const record::Object& dataset, std::string_view property) {
  // ZFS shows "-" for a property that does not apply, such as the volsize of a filesystem, and
  // that counts 0 as well.
  const auto text = dataset[property].as_string();
  return text ? read_unsigned(*text).value_or(0) : 0;
}

void add(uint64_t& figure, uint64_t amount) {
  figure = saturating_add(figure, amount);
}

// The pointer borrows from `properties` and is valid only as long as that map is.
const record::Object* dataset(const PropertyMap& properties, std::string_view name) {
  const auto found = properties.find(name);
  return found == properties.end() ? nullptr : &found->second;
}

}  // namespace

CORVEL_RECORD(DiskUsage, FIELD(kvm_zvol_used_bytes), FIELD(kvm_zvol_volsize_bytes),
              FIELD(kvm_quota_bytes), FIELD(kvm_quota_used_bytes), FIELD(zone_quota_bytes),
              FIELD(zone_quota_used_bytes), FIELD(cores_quota_bytes), FIELD(cores_quota_used_bytes),
              FIELD(installed_images_used_bytes), FIELD(pool_size_bytes), FIELD(pool_alloc_bytes),
              FIELD(system_used_bytes));

// "zones/UUID" passes; "zones/UUID@snap" and "zones/UUID/disk" are refused for the "@" or "/" left
// after the first slash. The pool's name is not compared.
bool UuidNamedImageFilter::is_image_dataset(std::string_view name) const {
  const auto halves = split_once(name, "/");
  if (!halves) return false;
  const std::string_view rest = halves->second;
  if (rest.find_first_of("/@") != std::string_view::npos) return false;
  return Uuid::parse(rest).has_value();
}

std::string DiskUsageError::message() const {
  return std::visit(record::Overloaded{
                        [](const MissingProperty& e) {
                          return fmt::format("zfs output missing property {}", e.what);
                        },
                        [](const Zfs& e) {
                          const auto* zfs = zfs_error_in(e.error);
                          return fmt::format("zfs tooling failed: {}",
                                             zfs ? zfs->message() : e.error.joined());
                        },
                    },
                    kind);
}

const DiskUsageError* disk_usage_error_in(const Error& error) {
  return error.find<DiskUsageError>();
}

const std::vector<std::string>& DiskUsageSampler::properties() {
  static const std::vector<std::string> names{"name",       "used",  "avail",  "refer",  "type",
                                              "mountpoint", "quota", "origin", "volsize"};
  return names;
}

Result<DiskUsage> DiskUsageSampler::sample(const std::vector<VmSnapshot>& vms) const {
  auto listed = run_cmd(zfs_tool_->zfs_path(), get_args(std::nullopt, {}, properties()));
  if (!listed) return usage_failure(DiskUsageError::Zfs{std::move(listed.error())});
  auto parsed = parse_property_list(*listed);
  if (!parsed) return usage_failure(DiskUsageError::Zfs{std::move(parsed.error())});

  DiskUsage usage;
  account_vms(usage, vms, *parsed);
  account_installed_images(usage, *parsed);
  // This is the only step that can fail: without the pool's allocation the system's share could
  // not be derived.
  TRY(account_pool(usage, *parsed));

  // Only used figures are summed; quotas and volume sizes are limits, not allocated space. With
  // 100 bytes allocated and used figures of 30, 10, 20, 5 and 15, the system gets 20.
  uint64_t counted = 0;
  for (const uint64_t used :
       {usage.kvm_zvol_used_bytes, usage.kvm_quota_used_bytes, usage.zone_quota_used_bytes,
        usage.cores_quota_used_bytes, usage.installed_images_used_bytes}) {
    add(counted, used);
  }
  usage.system_used_bytes = saturating_sub(usage.pool_alloc_bytes, counted);
  return usage;
}

void DiskUsageSampler::account_vms(DiskUsage& usage, const std::vector<VmSnapshot>& vms,
                                   const PropertyMap& properties) const {
  for (const auto& vm : vms) {
    // A VM without a brand compares unequal and is accounted as a zone.
    const bool hardware = vm.brand == "kvm";
    if (hardware) {
      for (const auto& disk : vm.disks) {
        // "/dev/zvol/rdsk/zones/a-disk0" is looked up as "zones/a-disk0"; a path outside the
        // prefix adds nothing.
        const auto name = strip_prefix(disk, VOLUME_PREFIX);
        const auto* volume = name ? dataset(properties, *name) : nullptr;
        if (!volume) continue;
        add(usage.kvm_zvol_used_bytes, count(*volume, "used"));
        add(usage.kvm_zvol_volsize_bytes, count(*volume, "volsize"));
      }
    }

    std::optional<std::string_view> zone_dataset;
    // The zonepath "/zones/a" names the dataset "zones/a"; without the leading slash the VM has no
    // zone dataset.
    if (vm.zonepath) zone_dataset = strip_prefix(*vm.zonepath, "/");
    if (zone_dataset) {
      if (const auto* zone = dataset(properties, *zone_dataset)) {
        add(hardware ? usage.kvm_quota_bytes : usage.zone_quota_bytes, count(*zone, "quota"));
        add(hardware ? usage.kvm_quota_used_bytes : usage.zone_quota_used_bytes,
            count(*zone, "used"));
      }
    }

    // Crash dumps have two possible places, the zone's own "cores" child and "zones/cores/UUID".
    // The child is tried first and the search ends at the first dataset found, so one VM never
    // counts both.
    std::vector<std::string> cores;
    if (zone_dataset) cores.push_back(fmt::format("{}/cores", *zone_dataset));
    cores.push_back(fmt::format("{}/cores/{}", pool_, vm.uuid.to_string()));
    for (const auto& candidate : cores) {
      if (const auto* found = dataset(properties, candidate)) {
        add(usage.cores_quota_bytes, count(*found, "quota"));
        add(usage.cores_quota_used_bytes, count(*found, "used"));
        break;
      }
    }
  }
}

void DiskUsageSampler::account_installed_images(DiskUsage& usage,
                                                const PropertyMap& properties) const {
  for (const auto& [name, props] : properties) {
    if (filter_->is_image_dataset(name))
      add(usage.installed_images_used_bytes, count(props, "used"));
  }
}

Result<> DiskUsageSampler::account_pool(DiskUsage& usage, const PropertyMap& properties) const {
  // The size is derived as used plus available: 300 used and 700 available give 1000. Both figures
  // are assigned, while the other steps add to theirs.
  const auto* root = dataset(properties, pool_);
  if (!root) return usage_failure(DiskUsageError::MissingProperty{pool_});
  usage.pool_alloc_bytes = count(*root, "used");
  usage.pool_size_bytes = saturating_add(usage.pool_alloc_bytes, count(*root, "avail"));
  return {};
}

}  // namespace corvel::cn_platform
