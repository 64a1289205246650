/*
 * Reads zpool's listings for pools that an install would overwrite, and refuses storage plans that
 * would leave the machine with nothing to boot. importable_pools turns the listing text into
 * records, which the name filters and disk searches select from and the message functions put into
 * words. installed_here runs zpool itself and passes the result through import_listing before
 * parsing, so that a failed run is not mistaken for a machine without pools. The plan checks also
 * need the boot parameters, because a plan without a bootable pool is acceptable only when the
 * machine was not started from read-only media.
 */
#include "corvel-setupd/service/storage/installed.hpp"

#include <algorithm>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-facts/parse.hpp"
#include "corvel-setupd/service/storage/system_pool.hpp"

namespace corvel::setupd::storage {
namespace {

using host_resources::resources::ZpoolSpec;

constexpr std::string_view STORAGE_PATH = "/nodes/0/storage";

// Shared by storage_refusal and pool_to_boot, so both give the operator the same reason.
constexpr std::string_view READ_ONLY_MEDIA =
    "the install media is read-only (an ISO), so without a pool to boot from the machine would "
    "have nothing to boot after the install; give the answers a boot pool (storage.boot) or a "
    "bootable zones (storage.bootable), or install from a USB stick";

// Two pools can carry the same name, and then the id is what tells them apart in the message.
std::string label(const ImportablePool& pool) {
  if (!pool.id) return quote(pool.name);
  return fmt::format("{} (id {})", quote(pool.name), *pool.id);
}

std::string two_pools(std::string_view system, std::string_view boot) {
  return fmt::format(
      "the plan makes {} bootable and creates the boot pool {} beside it; the machine boots from "
      "one pool",
      system, boot);
}

config::Finding unbuildable(std::string path, std::string message) {
  return {.code = std::string(config::codes::INSTALLER_SYSTEM_POOL_UNBUILDABLE.name),
          .severity = config::Severity::Error,
          .path = std::move(path),
          .message = std::move(message)};
}

/// The first disk, pool and device where a pool that `wanted` accepts uses one of the disks.
template <class Wanted>
std::optional<std::pair<std::string, ImportablePool>> first_on(
    std::string_view listing, const std::vector<std::string>& disks, Wanted wanted) {
  const auto pools = importable_pools(listing);
  // The disks form the outer loop, so the caller's order decides and not the listing's. With disks
  // c1t0d0 and c2t0d0, a pool on c1t0d0 is returned even when the pool on c2t0d0 is listed first.
  for (const auto& disk : disks) {
    for (const auto& pool : pools) {
      if (!wanted(pool)) continue;
      // devices also holds the pool's own name and group words such as mirror-0, so these are put
      // to disk_holds along with the real devices.
      const bool uses = std::ranges::any_of(pool.devices, [&](const std::string& device) {
        return corvel_facts::disk_holds(disk, device);
      });
      if (uses) return std::pair(disk, pool);
    }
  }
  return std::nullopt;
}

}  // namespace

// Scans line by line, with `config` telling whether the current pool's device tree has begun.
// "pool: zones" opens a record, "id: 42" completes it, and after "config:" the lines "\tzones
// ONLINE" and "\t  c1t0d0 ONLINE" add "zones" and "c1t0d0" to its devices.
std::vector<ImportablePool> importable_pools(std::string_view listing) {
  std::vector<ImportablePool> pools;
  bool config = false;
  for (std::string_view line : lines(listing)) {
    const std::string_view trimmed = trim(line);
    if (const auto name = strip_prefix(trimmed, "pool:")) {
      pools.push_back({.name = std::string(trim(*name))});
      // A new pool ends the device tree of the one before, so its own wrapped text is not read as
      // devices.
      config = false;
    } else if (const auto id = strip_prefix(trimmed, "id:"); id && !config && !pools.empty()) {
      pools.back().id = std::string(trim(*id));
    } else if (trimmed == "config:") {
      config = true;
    } else if (config && line.starts_with('\t') && !trimmed.empty() && !pools.empty()) {
      // The tab is tested on the untrimmed line. zpool indents wrapped status and action text with
      // a tab too, which is why a tab counts only once "config:" was seen.
      pools.back().devices.emplace_back(split_whitespace(trimmed).front());
    }
  }
  return pools;
}

Result<std::string> import_listing(std::optional<int> exit_code, std::string_view out,
                                   std::string_view err) {
  // Exit status 1 with a silent standard error is taken as having no pools to offer, and any
  // listing is kept even if the tool failed afterwards. Exit status 1 with only an error text is a
  // failure. An accepted text may be empty, which parses to no pools.
  const bool accepted =
      exit_code == 0 || (exit_code == 1 && trim(err).empty()) || !trim(out).empty();
  if (accepted) return std::string(out);
  const std::string status =
      exit_code ? fmt::format("exit status {}", *exit_code) : std::string("killed by a signal");
  if (trim(err).empty())
    return fail("/usr/sbin/zpool import failed ({}) and printed nothing", status);
  return fail("/usr/sbin/zpool import failed ({}): {}", status, trim(err));
}

bool is_installed_pool_name(std::string_view name) {
  return name == system_pool::SYSTEM_POOL || name == system_pool::BOOT_POOL;
}

std::vector<ImportablePool> installed_pools(std::string_view listing) {
  auto pools = importable_pools(listing);
  // Entries that share a name all stay, in the listing's order; two pools called zones are both
  // reported, each with its id.
  std::erase_if(pools,
                [](const ImportablePool& pool) { return !is_installed_pool_name(pool.name); });
  return pools;
}

Result<std::optional<std::string>> imported_installed_pool(bool success, std::string_view out,
                                                           std::string_view err) {
  const auto names = corvel_facts::pools_from_zpool_list(success, out, err);
  if (!names) return fail("{}", names.error());
  // The order of this list makes the system pool win when both are imported.
  for (std::string_view wanted : {system_pool::SYSTEM_POOL, system_pool::BOOT_POOL}) {
    if (std::ranges::find(*names, wanted) != names->end())
      return std::optional<std::string>(wanted);
  }
  // A success without a value: the list was read and neither pool is in it, unlike the failure
  // above.
  return std::optional<std::string>();
}

std::optional<std::pair<std::string, std::string>> installed_pool_on(
    std::string_view listing, const std::vector<std::string>& disks) {
  const auto hit = first_on(
      listing, disks, [](const ImportablePool& pool) { return is_installed_pool_name(pool.name); });
  if (!hit) return std::nullopt;
  return std::pair(hit->first, hit->second.name);
}

std::optional<std::pair<std::string, ImportablePool>> other_pool_on(
    std::string_view listing, const std::vector<std::string>& disks) {
  // The exact complement of the filter in installed_pool_on, so a pool that uses one of the disks
  // is caught by one search or the other. The whole record is returned because destroy_command
  // needs the id.
  return first_on(listing, disks,
                  [](const ImportablePool& pool) { return !is_installed_pool_name(pool.name); });
}

std::string destroy_command(const ImportablePool& pool) {
  // Importing by id is unambiguous where names repeat; once imported, the pool is destroyed by
  // name. Id 42 and name zones give "zpool import -N -f 42 && zpool destroy zones". -N mounts none
  // of its file systems, -f takes a pool last used by another system, and && keeps the destroy
  // from running after a failed import.
  return fmt::format("zpool import -N -f {} && zpool destroy {}", pool.id.value_or(pool.name),
                     pool.name);
}

std::string installed_on_disks(const std::vector<ImportablePool>& pools) {
  const bool one = pools.size() == 1;
  return fmt::format(
      "This machine is already installed: its disks hold {} {}. The installer has not changed any "
      "disk. Detach the install media and restart the machine to boot the installed system. To "
      "install over it instead, destroy {} first: {}.",
      one ? "the ZFS pool" : "the ZFS pools", join(pools, " and ", label),
      one ? "that pool" : "those pools", join(pools, "; ", destroy_command));
}

std::string already_imported(std::string_view pool, const std::vector<std::string>& disks) {
  // The pool is imported already, so the advice is a bare zpool destroy without the import that
  // destroy_command puts first. installed_under_media passes no disks when it knows none, and the
  // phrase is then left out.
  const std::string on = disks.empty() ? "" : fmt::format(" on disks {}", join(disks, ", "));
  return fmt::format(
      "This machine is already installed: the ZFS pool {}{} is imported. The installer has not "
      "changed any disk. Detach the install media and restart the machine to boot the installed "
      "system. To install over it instead, destroy that pool first (zpool destroy {}).",
      quote(pool), on, pool);
}

std::string already_installed(std::string_view disk, std::string_view pool) {
  return fmt::format(
      "This machine is already installed: disk {} holds the ZFS pool {}. The installer has not "
      "changed any disk. Detach the install media and restart the machine to boot the installed "
      "system. To install over it instead, import and destroy that pool first.",
      disk, quote(pool));
}

std::string holds_other_pool(std::string_view disk, const ImportablePool& pool) {
  return fmt::format(
      "Disk {} holds the ZFS pool \"{}\", which installing would erase. The installer has not "
      "changed any disk. Leave that disk out of the answers' storage, or remove the pool: restart "
      "into Rescue Mode (the loader menu's Boot Options), log in as root, and run {}. If the pool "
      "cannot be imported, clear its label from the disk with zpool labelclear -f instead. Then "
      "boot the install media again.",
      disk, pool.name, destroy_command(pool));
}

bool booted_as_installer(std::string_view bootparams) {
  // Expects one name=value pair on each line. The name must start the line and its value is
  // ignored, so even an empty one counts.
  return std::ranges::any_of(lines(bootparams), [](std::string_view line) {
    return line.starts_with("corvel_installer=");
  });
}

bool is_installer_line(std::string_view line) {
  // Surrounding blanks are allowed here, unlike in booted_as_installer. The zpools line must match
  // whole, quotes included, so a zpools setting with another value is not claimed as the media's.
  const std::string_view trimmed = trim(line);
  return trimmed.starts_with("corvel_installer=") ||
         trimmed == R"(zpools="corvel-installer-no-import")";
}

std::optional<config::Finding> installed_refusal(const config::Facts& facts,
                                                 const std::vector<ImportablePool>& installed) {
  if (installed.empty() || facts.pool) return std::nullopt;
  return config::Finding{.code = std::string(config::codes::INSTALLER_ALREADY_INSTALLED.name),
                         .severity = config::Severity::Error,
                         .path = std::string(STORAGE_PATH),
                         .message = installed_on_disks(installed)};
}

std::optional<config::Finding> storage_refusal(const config::Plan& plan, const config::Facts& facts,
                                               std::string_view bootparams) {
  // A pool already in the facts ends the check before the plan is looked at, as it does in
  // installed_refusal.
  if (facts.pool) return std::nullopt;
  // Null when the plan has no node or the node no storage; pool_spec and boot_pool_spec are given
  // the null and decide what it means.
  const config::StoragePlan* storage =
      plan.node && plan.node->storage ? &*plan.node->storage : nullptr;
  const auto system = system_pool::pool_spec(storage);
  if (!system)
    return unbuildable(
        std::string(STORAGE_PATH),
        fmt::format("{}; declare a layout or name the pool's disks", system.error().message()));
  // Two layers: a failure means the boot pool cannot be built as planned, while a success holding
  // nothing means that the plan has none.
  const auto boot = system_pool::boot_pool_spec(storage);
  if (!boot) return unbuildable("/nodes/0/storage/boot", boot.error().message());
  // A bootable system pool is enough by itself, so a boot pool beside it is refused and the media
  // no longer matters.
  if (system->bootable) {
    if (*boot)
      return unbuildable("/nodes/0/storage/bootable", two_pools(system->name, (*boot)->name));
    return std::nullopt;
  }
  // Neither pool boots. That is refused only on read-only media; otherwise the plan passes and the
  // media goes on booting the machine.
  if (!*boot && booted_as_installer(bootparams))
    return unbuildable(std::string(STORAGE_PATH), std::string(READ_ONLY_MEDIA));
  return std::nullopt;
}

Result<const ZpoolSpec*> pool_to_boot(const ZpoolSpec& system, const ZpoolSpec* boot,
                                      std::string_view bootparams) {
  const ZpoolSpec* chosen = TRY(system_pool::boot_from(system, boot));
  // The same rule as the last check in storage_refusal, applied to the pool that boot_from chose.
  // Off read-only media a null result is a success, so callers must test the pointer.
  if (!chosen && booted_as_installer(bootparams)) return fail("{}", READ_ONLY_MEDIA);
  return chosen;
}

std::optional<std::string> installed_under_media(const config::Facts& facts) {
  if (!facts.incumbent || !facts.incumbent->zones_unobservable) return std::nullopt;
  // Without a pool in the facts the notice falls back to the system pool's usual name and lists no
  // disks.
  if (!facts.pool) return already_imported(system_pool::SYSTEM_POOL, {});
  std::vector<std::string> disks;
  for (const auto& vdev : facts.pool->vdevs)
    disks.insert(disks.end(), vdev.devices.begin(), vdev.devices.end());
  return already_imported(facts.pool->name.value_or(std::string(system_pool::SYSTEM_POOL)), disks);
}

std::pair<int, std::string> disks_check(const Result<std::vector<ImportablePool>>& installed) {
  // Status 1 means the answer is unknown and 2 that an installed pool was found, so a calling
  // script can tell the two apart.
  if (!installed)
    return {1, fmt::format("corvel-setupd check-disks: {}\n", installed.error().joined())};
  if (installed->empty()) return {0, ""};
  return {2, installed_on_disks(*installed) + "\n"};
}

Result<std::vector<ImportablePool>> installed_here(const Runner& runner) {
  const auto run = TRY(runner.run_code_output("/usr/sbin/zpool", {"import"}));
  // The exit status is judged here and not by the runner, because a non-zero one can simply mean
  // that there is nothing to import.
  const auto listing = TRY(import_listing(run.code, run.out, run.err));
  return installed_pools(listing);
}

}  // namespace corvel::setupd::storage
