/*
 * Queries, creates and configures ZFS pools and datasets by running the zpool and zfs programs.
 * Command lines for creation come from helpers that translate a spec, while the simple queries are
 * spelled out in place. Creating a pool may take several commands, run in order.
 */
#include "corvel-base/text.hpp"
#include "host-resources/live/real_host.hpp"

namespace host_resources::resources {
namespace {

using corvel::fail;

// Full paths make the choice of program independent of PATH.
constexpr std::string_view ZPOOL = "/usr/sbin/zpool";
constexpr std::string_view ZFS = "/usr/sbin/zfs";

}  // namespace

// Pools and datasets through zpool and zfs.

Result<bool> RealHost::pool_exists(std::string_view pool) const {
  return run.cmd_ok(ZPOOL, {"list", "-H", "-o", "name", std::string(pool)});
}

Result<> RealHost::pool_create(const ZpoolSpec& spec) const {
  const auto lines = TRY(zpool_create_commands(spec));
  // front() on an empty list would be undefined, so this has to come before the first command.
  if (lines.empty()) return fail("no zpool command creates the pool");
  TRY(run.run_cmd(ZPOOL, lines.front()));
  for (size_t i = 1; i < lines.size(); ++i) {
    // The first command has already made the pool, so a failure here stops the remaining ones
    // without undoing anything. With three commands and a failure in the second, the third is not
    // run and the pool stays with what the first gave it.
    if (auto added = run.run_cmd(ZPOOL, lines[i]); !added)
      return added.error().context(fmt::format(
          "pool {} was created but not all its vdevs were added; it is left as it is", spec.name));
  }
  return {};
}

Result<bool> RealHost::dataset_exists(std::string_view dataset) const {
  return run.cmd_ok(ZFS, {"list", "-H", "-o", "name", std::string(dataset)});
}

Result<> RealHost::dataset_create(const DatasetSpec& spec) const {
  return run.run_cmd(ZFS, zfs_create_args(spec));
}

Result<std::string> RealHost::pool_property(std::string_view pool,
                                            std::string_view property) const {
  // -H leaves out the header line, so after trimming just the value remains, without its newline.
  const auto out = TRY(
      run.run_cmd_stdout(ZPOOL, {"list", "-H", "-o", std::string(property), std::string(pool)}));
  return std::string(corvel::trim(out));
}

Result<> RealHost::pool_set_property(std::string_view pool, std::string_view property,
                                     std::string_view value) const {
  // zpool takes the assignment as one argument, for example "name=value", so the two parts are
  // joined here.
  return run.run_cmd(ZPOOL, {"set", fmt::format("{}={}", property, value), std::string(pool)});
}

}  // namespace host_resources::resources
