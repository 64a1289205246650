// The guard against installing over a machine that already holds an installed system or another
// ZFS pool, and the refusals of storage plans that cannot be carried out. Pure: the callers run
// the tools and hand over what they printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvel-base/result.hpp"
#include "corvel-config-core/facts/facts.hpp"
#include "corvel-config-core/finding.hpp"
#include "corvel-config-core/plan/plan.hpp"
#include "corvel-setupd/service/runner.hpp"
#include "host-resources/resources/zfs.hpp"

namespace corvel::setupd::storage {

/// One pool that `zpool import` offers.
struct ImportablePool {
  std::string name;
  std::optional<std::string> id;
  /// The first word of each tab-indented line of its configuration: the pool, groups and leaves.
  std::vector<std::string> devices;
  bool operator==(const ImportablePool&) const = default;
};

std::vector<ImportablePool> importable_pools(std::string_view listing);

/// The output of `zpool import` as its listing, unless the tool failed with nothing to list.
/// `exit_code` is absent when a signal killed it.
Result<std::string> import_listing(std::optional<int> exit_code, std::string_view out,
                                   std::string_view err);

/// "zones" or "bpool" alone count as an installed system.
bool is_installed_pool_name(std::string_view name);
std::vector<ImportablePool> installed_pools(std::string_view listing);

/// "zones", else "bpool", among the imported pools that `zpool list -H -o name` printed.
Result<std::optional<std::string>> imported_installed_pool(bool success, std::string_view out,
                                                           std::string_view err);

/// The first disk, in the given order, that an installed pool uses, and that pool's name.
std::optional<std::pair<std::string, std::string>> installed_pool_on(
    std::string_view listing, const std::vector<std::string>& disks);
std::optional<std::pair<std::string, ImportablePool>> other_pool_on(
    std::string_view listing, const std::vector<std::string>& disks);

std::string destroy_command(const ImportablePool& pool);

/// For a non-empty list.
std::string installed_on_disks(const std::vector<ImportablePool>& pools);
std::string already_imported(std::string_view pool, const std::vector<std::string>& disks);
std::string already_installed(std::string_view disk, std::string_view pool);
std::string holds_other_pool(std::string_view disk, const ImportablePool& pool);

/// The boot came from the read-only install media.
bool booted_as_installer(std::string_view bootparams);
/// One of the install media's own lines of loader.conf.
bool is_installer_line(std::string_view line);

std::optional<config::Finding> installed_refusal(const config::Facts& facts,
                                                 const std::vector<ImportablePool>& installed);
std::optional<config::Finding> storage_refusal(const config::Plan& plan, const config::Facts& facts,
                                               std::string_view bootparams);

/// The pool to make bootable; none when neither is and the media can boot the machine again.
Result<const host_resources::resources::ZpoolSpec*> pool_to_boot(
    const host_resources::resources::ZpoolSpec& system,
    const host_resources::resources::ZpoolSpec* boot, std::string_view bootparams);

/// The notice for a running system that cannot see the zones of the one installed here.
std::optional<std::string> installed_under_media(const config::Facts& facts);

/// The exit code of `check-disks` and what it prints: on standard error for 1, else standard
/// output.
std::pair<int, std::string> disks_check(const Result<std::vector<ImportablePool>>& installed);

/// The pools "zones" and "bpool" among those that `zpool import` offers.
Result<std::vector<ImportablePool>> installed_here(const Runner& runner);

}  // namespace corvel::setupd::storage
