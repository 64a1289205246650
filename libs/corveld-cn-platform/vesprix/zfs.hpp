// Running the zfs and zpool tools, and the commands that the pool statistics are made of.
//
// Every failure is an `Error` whose cause is a `ZfsError` (`zfs_error_in`); nothing here logs,
// retries or keeps a clock. A deadline belongs to the caller, who expresses it by firing the
// `GiveUp` of the run: the child then gets SIGKILL and is reaped before the run returns, so no run
// leaves a child or a zombie behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corveld-cn-platform/vesprix/give_up.hpp"
#include "corveld-cn-platform/vesprix/zfs_error.hpp"
#include "corveld-cn-platform/vesprix/zfs_tables.hpp"

namespace corvel::cn_platform {

/// Runs the tool to its end: its standard output when it exits 0, else `Exit` with its status and
/// standard error, or `Spawn` when it cannot be started. Output is decoded with replacement and
/// not trimmed.
Result<std::string> run_cmd(const Path& program, const std::vector<std::string>& args);

/// The same, but a fired `until` kills the child: `GaveUp` with the status collected after the
/// kill (signal 9, or the child's own status if it had already exited). Standard input is the
/// null device.
Result<std::string> run_cmd_until(const Path& program, const std::vector<std::string>& args,
                                  GiveUp until);

enum class DatasetKind { Filesystem, Volume, Snapshot, All };

/// The word that follows "-t".
std::string_view dataset_kind_word(DatasetKind kind);

struct DatasetQuery {
  std::optional<std::string> dataset;  ///< every dataset of the kind when absent
  bool recursive = false;
  DatasetKind dataset_kind = DatasetKind::Filesystem;
};

/// The columns of `zpool list` and `zfs list`, in the order asked for.
const std::vector<std::string>& pool_columns();
const std::vector<std::string>& dataset_columns();

/// `zfs get -Hp -o name,property,value [-t TYPES] PROPERTIES|all [DATASET]`, without the program.
std::vector<std::string> get_args(const std::optional<std::string>& dataset,
                                  const std::vector<std::string>& types,
                                  const std::vector<std::string>& properties);

/// The commands of the pool statistics. Each run owns its give-up signal.
class PoolSource {
 public:
  virtual ~PoolSource() = default;

  /// Every pool's `zpool list` row.
  virtual Result<std::vector<ZfsRow>> list_pools(GiveUp until) const = 0;
  /// The `zfs list` rows of the pool's root filesystem.
  virtual Result<std::vector<ZfsRow>> root_dataset(std::string_view pool, GiveUp until) const = 0;
  /// The pool's own `zpool list` row; none when the listing lacks it.
  virtual Result<std::optional<ZfsRow>> paired_pool_row(std::string_view pool,
                                                        GiveUp until) const = 0;
  virtual Result<std::vector<PoolIostatRow>> iostat(std::string_view pool, GiveUp until) const = 0;
  /// Fails with `Parse` ("no iostat row for pool NAME") when the tool prints no usable row.
  virtual Result<PoolLatency> iostat_latency(std::string_view pool, GiveUp until) const = 0;
};

/// Where the zfs and zpool tools are. Read-only once made; share it freely.
class ZfsTool final : public PoolSource {
 public:
  ZfsTool() = default;
  ZfsTool(Path zfs_path, Path zpool_path)
      : zfs_path_(std::move(zfs_path)), zpool_path_(std::move(zpool_path)) {}

  const Path& zfs_path() const { return zfs_path_; }
  const Path& zpool_path() const { return zpool_path_; }

  Result<std::vector<ZfsRow>> list_pools_until(GiveUp until) const;
  Result<std::vector<ZfsRow>> list_datasets_until(const DatasetQuery& query, GiveUp until) const;

  Result<std::vector<ZfsRow>> list_pools(GiveUp until) const override;
  Result<std::vector<ZfsRow>> root_dataset(std::string_view pool, GiveUp until) const override;
  Result<std::optional<ZfsRow>> paired_pool_row(std::string_view pool, GiveUp until) const override;
  Result<std::vector<PoolIostatRow>> iostat(std::string_view pool, GiveUp until) const override;
  Result<PoolLatency> iostat_latency(std::string_view pool, GiveUp until) const override;

 private:
  Path zfs_path_ = "/sbin/zfs";
  Path zpool_path_ = "/sbin/zpool";
};

}  // namespace corvel::cn_platform
