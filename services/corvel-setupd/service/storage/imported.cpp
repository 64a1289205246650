/*
 * Finds which of the system and boot pools are imported, decides whether the install that made
 * them finished, and words the refusal to install over them. imported_here runs zpool and looks at
 * the file system, and gathers what it sees into one ImportedPools value. unfinished and
 * imported_notice then work on that value alone, and imported_refusal wraps the notice as a
 * finding. They rely on the system pool coming first in the list of names.
 */
#include "corvel-setupd/service/storage/imported.hpp"

#include <algorithm>

#include <sys/stat.h>

#include "corvel-base/file.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-config-core/codes.hpp"
#include "corvel-facts/parse.hpp"
#include "corvel-setupd/service/storage/installed.hpp"
#include "corvel-setupd/service/storage/system_pool.hpp"

namespace corvel::setupd::storage {
namespace {

constexpr std::string_view ZPOOL = "/usr/sbin/zpool";
constexpr std::string_view SYSTEM_POOL_MARK = "/zones/.system_pool";

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// lstat looks at the link itself, so a link whose target is absent still counts.
bool is_link(const Path& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool exists(const Path& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

Result<std::string> pool_property(const Runner& runner, std::string_view pool,
                                  std::string_view property) {
  // With -H zpool prints the bare value without a header, and "-" for a property that is not set,
  // which becomes the empty string here.
  const auto value =
      TRY(runner.run_output(ZPOOL, {"list", "-H", "-o", std::string(property), std::string(pool)}));
  return std::string(trim(value) == "-" ? "" : trim(value));
}

/// The bootfs is set, and making the pool bootable got as far as its last link.
Result<bool> boots(const Runner& runner, std::string_view pool) {
  // A bootfs of "zones/boot" is looked up as /zones/boot/platform. The test for an empty bootfs
  // must come first: without it the path would shrink to /platform, outside the pool.
  const std::string bootfs = TRY(pool_property(runner, pool, "bootfs"));
  return !bootfs.empty() && is_link(Path("/") / bootfs / "platform");
}

}  // namespace

Result<std::optional<ImportedPools>> imported_here(const Runner& runner) {
  const auto listed = TRY(runner.run_code_output(ZPOOL, {"list", "-H", "-o", "name"}));
  const auto names = corvel_facts::pools_from_zpool_list(listed.code == 0, listed.out, listed.err);
  if (!names) return fail("{}", names.error()).context("list the pools imported on this machine");
  ImportedPools pools;
  // Asking for the system pool first fixes the order of names, whatever order zpool printed;
  // names.front() below and in imported_notice depends on it.
  for (std::string_view wanted : {system_pool::SYSTEM_POOL, system_pool::BOOT_POOL}) {
    if (has(*names, wanted)) pools.names.emplace_back(wanted);
  }
  if (pools.names.empty()) return std::nullopt;
  // A failed status is tolerated because the disks only enrich the notice, while a property that
  // cannot be read below fails the whole call.
  if (const auto status = runner.run_output(ZPOOL, {"status", pools.names.front()})) {
    for (const auto& vdev : corvel_facts::parse_zpool_status(*status))
      pools.disks.insert(pools.disks.end(), vdev.devices.begin(), vdev.devices.end());
  }
  // The mark counts only while zones is imported, so a file left under a plain /zones directory
  // proves nothing.
  pools.system_marked = has(pools.names, system_pool::SYSTEM_POOL) && exists(SYSTEM_POOL_MARK);
  for (const std::string& name : pools.names) {
    if (!TRY(pool_property(runner, name, "bootsize")).empty()) pools.made_to_boot.push_back(name);
    if (TRY(boots(runner, name))) pools.booting.push_back(name);
  }
  return pools;
}

std::optional<std::string> unfinished(const ImportedPools& pools) {
  if (!has(pools.names, system_pool::SYSTEM_POOL))
    return fmt::format("there is no system pool {} beside the boot pool {}",
                       quote(system_pool::SYSTEM_POOL), quote(system_pool::BOOT_POOL));
  if (!pools.system_marked)
    return fmt::format("{} has no system-pool mark", quote(system_pool::SYSTEM_POOL));
  for (const std::string& name : pools.names) {
    // The boot pool must boot even without a boot partition; zones must only when it was made with
    // one. With zones marked, bpool beside it and nothing in booting, the answer names bpool;
    // zones alone, marked and without a boot partition, passes as finished.
    const bool must_boot = name == system_pool::BOOT_POOL || has(pools.made_to_boot, name);
    if (must_boot && !has(pools.booting, name))
      return fmt::format("{} has no finished boot file system", quote(name));
  }
  return std::nullopt;
}

std::string imported_notice(const ImportedPools& pools) {
  const auto why = unfinished(pools);
  // names must not be empty here. The disks belong to the first pool, the one this message names.
  if (!why) return already_imported(pools.names.front(), pools.disks);
  const bool one = pools.names.size() == 1;
  const std::string on =
      pools.disks.empty() ? "" : fmt::format(" on disks {}", join(pools.disks, ", "));
  return fmt::format(
      "The ZFS {} {}{} {} imported, but the install that made {} stopped before it finished: {}, "
      "so the machine cannot boot from {}. The installer has not changed any disk. Destroy {} and "
      "install again: {}.",
      one ? "pool" : "pools",
      join(pools.names, " and ", [](std::string_view name) { return quote(name); }), on,
      one ? "is" : "are", one ? "it" : "them", *why, one ? "it" : "them",
      one ? "that pool" : "those pools", join(pools.names, "; ", [](std::string_view name) {
        return fmt::format("zpool destroy {}", name);
      }));
}

std::optional<config::Finding> imported_refusal(const config::Facts& facts,
                                                const std::optional<ImportedPools>& imported) {
  if (!imported || facts.pool) return std::nullopt;
  return config::Finding{.code = std::string(config::codes::INSTALLER_ALREADY_INSTALLED.name),
                         .severity = config::Severity::Error,
                         .path = "/nodes/0/storage",
                         .message = imported_notice(*imported)};
}

}  // namespace corvel::setupd::storage
