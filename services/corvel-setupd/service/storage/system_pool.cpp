/*
 * Turns the storage section of a plan into specs for pools and datasets, and answers a plan it
 * cannot build with an error that says why. pool_spec and boot_pool_spec each read the plan on
 * their own and finish with check_bootable. boot_from then compares the two specs, because a clash
 * between two bootable pools shows only when both are known. system_datasets works from sizes
 * alone, and dump_size_mib derives a dump size from the text of the host's estimate. No state is
 * kept between calls.
 */
#include "corvel-setupd/service/storage/system_pool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"

namespace corvel::setupd::system_pool {
namespace {

using host_resources::resources::Properties;
using host_resources::resources::VolumeSpec;
using host_resources::resources::ZpoolVdev;

std::vector<ZpoolVdev> vdevs_of(const std::vector<config::PlannedVdev>& planned) {
  std::vector<ZpoolVdev> vdevs;
  for (const auto& vdev : planned) vdevs.push_back({.kind = vdev.kind, .devices = vdev.devices});
  return vdevs;
}

/// A bootable pool is checked by generating its command lines, which refuses what cannot boot.
Result<> check_bootable(const ZpoolSpec& spec) {
  // The generated commands are dropped; only a failure matters, and TRY hands it to the caller. A
  // pool that is not bootable gets no check here.
  if (spec.bootable) TRY(host_resources::resources::zpool_create_commands(spec));
  return {};
}

/// The longest run of digits and points that the word begins with, as a number; 0 when that run
/// is no decimal number.
double leading_number(std::string_view word) {
  // For "12.5G" the run ends at index 4 and gives 12.5. When the whole word is digits, end is npos
  // and substr takes all of it.
  const size_t end = word.find_first_not_of("0123456789.");
  const std::string digits(word.substr(0, end));
  // Two points, as in "1.2.3", or no digit at all, as in "." or an empty run, give 0 instead of
  // the part strtod could read.
  if (std::ranges::count(digits, '.') > 1 || !std::ranges::any_of(digits, is_digit)) return 0;
  return std::strtod(digits.c_str(), nullptr);
}

// Casting a double outside the range of uint64_t is undefined behaviour, so both ends are cut off
// before the cast.
uint64_t saturating(double value) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(value > 0)) return 0;
  // The bound is 2^64, which a double holds exactly; the largest uint64_t is one less and would be
  // rounded up to it.
  if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

}  // namespace

Result<ZpoolSpec> pool_spec(const config::StoragePlan* storage) {
  if (!storage) return fail("the plan does not say how to build the system pool");
  if (storage->action != config::StorageAction::Create)
    return fail("the plan does not create a system pool");
  // A plan that leaves the pool unnamed gets the default name; one that names it must use that
  // same name.
  const std::string_view name = storage->pool ? std::string_view(*storage->pool) : SYSTEM_POOL;
  if (name != SYSTEM_POOL)
    return fail("the plan names the system pool {}; Vesprix boots from {}", quote(name),
                quote(SYSTEM_POOL));
  if (storage->vdevs.empty()) return fail("the plan names no disks for the system pool");
  ZpoolSpec spec{.name = std::string(SYSTEM_POOL),
                 .vdevs = vdevs_of(storage->vdevs),
                 .spares = storage->spares,
                 .fs_properties = {{"atime", "off"}},
                 .bootable = storage->bootable};
  TRY(check_bootable(spec));
  return spec;
}

Result<std::optional<ZpoolSpec>> boot_pool_spec(const config::StoragePlan* storage) {
  // Unlike pool_spec, a missing plan is no error here: it counts as no boot pool.
  if (!storage || !storage->boot) return std::optional<ZpoolSpec>();
  const auto& boot = *storage->boot;
  if (boot.pool != BOOT_POOL)
    return fail("the plan names the boot pool {}; this installer makes {}", quote(boot.pool),
                quote(BOOT_POOL));
  // Zero vdevs are refused here too, so vdevs_of has exactly one to convert.
  if (boot.vdevs.size() != 1)
    return fail("the plan gives the boot pool {} top-level vdevs; it must have one",
                boot.vdevs.size());
  // The boot pool is bootable whatever the plan says, so check_bootable does generate its
  // commands.
  ZpoolSpec spec{.name = std::string(BOOT_POOL), .vdevs = vdevs_of(boot.vdevs), .bootable = true};
  TRY(check_bootable(spec));
  return std::optional(std::move(spec));
}

// The result points at one of the arguments, so that spec must outlive it. When the system pool is
// not bootable, boot is returned as it came, null included.
Result<const ZpoolSpec*> boot_from(const ZpoolSpec& system, const ZpoolSpec* boot) {
  if (!system.bootable) return boot;
  if (boot)
    return fail(
        "the plan makes {} bootable and creates the boot pool {} beside it; the machine boots "
        "from one pool",
        system.name, boot->name);
  return &system;
}

std::vector<DatasetSpec> system_datasets(uint64_t swap_mib, uint64_t dump_mib, uint32_t page_size) {
  const Properties volume = {{"logbias", "throughput"},
                             {"sync", "always"},
                             {"primarycache", "metadata"},
                             {"secondarycache", "none"}};
  // Only the dump volume gets this checksum setting; the properties shared with swap follow it.
  Properties dump = {{"checksum", "noparity"}};
  dump.insert(dump.end(), volume.begin(), volume.end());
  const auto file_system = [](std::string_view name, Properties properties) {
    return DatasetSpec{.name = fmt::format("{}/{}", SYSTEM_POOL, name),
                       .properties = std::move(properties)};
  };
  const Properties legacy = {{"mountpoint", "legacy"}};
  // A parent must exist before its child, so cores stands before cores/global.
  return {
      DatasetSpec{.name = "zones/dump",
                  .volume = VolumeSpec{.size_mib = dump_mib, .block_size = page_size},
                  .properties = dump},
      file_system("config", legacy),
      file_system("usbkey", legacy),
      file_system("cores", {{"compression", "gzip"}, {"mountpoint", "none"}}),
      file_system("cores/global", {{"quota", "10g"}, {"mountpoint", "/zones/global/cores"}}),
      file_system("opt", legacy),
      file_system("var", legacy),
      DatasetSpec{.name = "zones/swap",
                  .volume = VolumeSpec{.size_mib = swap_mib, .block_size = page_size},
                  .properties = volume},
  };
}

uint64_t dump_size_mib(std::string_view estimate) {
  const auto all = lines(estimate);
  // The search runs from the end, so the last matching line wins if there are several.
  const auto line = std::find_if(all.rbegin(), all.rend(), [](std::string_view line) {
    return line.find("Estimated dump size:") != std::string_view::npos;
  });
  if (line == all.rend()) return DUMP_FLOOR_MIB;
  const auto words = split_whitespace(*line);
  // The match ensures that the line has at least one word, so back() has something to return.
  const std::string_view word = words.back();
  double mib = leading_number(word);
  // "3.5G" becomes 3584 MiB and is doubled to 7168. "400M" stays 400, doubles to 800 and is raised
  // to 1024. A word with neither letter counts as 0 and also ends at the floor.
  if (word.find('G') != std::string_view::npos)
    mib *= 1024;
  else if (word.find('M') == std::string_view::npos)
    mib = 0;
  // Doubling happens in floating point, where a huge estimate cannot wrap around, and saturating
  // caps it afterwards.
  return std::max(saturating(mib * 2), DUMP_FLOOR_MIB);
}

}  // namespace corvel::setupd::system_pool
