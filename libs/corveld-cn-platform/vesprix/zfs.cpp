/*
 * Builds the argument lists of `zfs` and `zpool`, runs the tools and hands their text to the table
 * readers. Each query of `ZfsTool` passes its arguments and the caller's `GiveUp` to
 * `run_cmd_until`, and parses the output only when the child started, was not cancelled and exited
 * with success. The column list that goes into `-o` is also the one given to `parse_rows`; that
 * pairing is what ties a field's position to its name, so the two must not drift apart.
 */
#include "corveld-cn-platform/vesprix/zfs.hpp"

#include "corvel-base/process.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-cn-platform/tool.hpp"

namespace corvel::cn_platform {
namespace {

/// A listing of every dataset of a node with thousands of them, on a busy pool.
constexpr Duration LONGEST_LISTING = 5min;
// 64 << 20 is 67,108,864 bytes, the `max_kept` of both runners.
constexpr size_t LARGEST_LISTING = 64 << 20;

// The program goes first, as argv[0], so callers pass only what follows it. Each argument stays an
// element of its own, so a name with a space in it is not split here.
std::vector<std::string> command_line(const Path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program.native()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

/// The output of a run that ended on its own.
Result<std::string> judged(const Path& program, const ProcessOutput& ran) {
  // Standard output of a failed run is dropped; only its standard error and status go into the
  // `Exit`.
  if (!ran.status.success()) {
    return zfs_failure(ZfsError::Exit{program, from_utf8_lossy(ran.err), ran.status});
  }
  return from_utf8_lossy(ran.out);
}

// Callers may append further options and operands. For `pool_columns()` this gives `list -H -p -o
// name,size,allocated,free,cap,health,altroot`.
std::vector<std::string> listing_args(const std::vector<std::string>& columns) {
  return {"list", "-H", "-p", "-o", join(columns, ",")};
}

}  // namespace

Result<std::string> run_cmd(const Path& program, const std::vector<std::string>& args) {
  const ProcessSpec spec{.argv = command_line(program, args),
                         .inherit_stdin = true,
                         .timeout = LONGEST_LISTING,
                         .max_kept = LARGEST_LISTING};
  auto ran = run_tool(spec);
  if (!ran) return zfs_failure(ZfsError::Spawn{program, std::move(ran.error())});
  return judged(program, *ran);
}

Result<std::string> run_cmd_until(const Path& program, const std::vector<std::string>& args,
                                  GiveUp until) {
  const ProcessSpec spec{.argv = command_line(program, args),
                         .timeout = LONGEST_LISTING,
                         .cancel = until.token(),
                         .max_kept = LARGEST_LISTING};
  auto ran = run_tool(spec);
  if (!ran) return zfs_failure(ZfsError::Spawn{program, std::move(ran.error())});
  // Tested before the exit status, because `judged` would report a killed child as a plain `Exit`.
  // Cancellation also wins over a child that had already exited with 0, whose output is then
  // discarded.
  if (ran->cancelled) return zfs_failure(ZfsError::GaveUp{program, ran->status});
  return judged(program, *ran);
}

std::string_view dataset_kind_word(DatasetKind kind) {
  switch (kind) {
    case DatasetKind::Filesystem:
      return "filesystem";
    case DatasetKind::Volume:
      return "volume";
    case DatasetKind::Snapshot:
      return "snapshot";
    case DatasetKind::All:
      return "all";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "all";
}

// These names become the keys of each row, and `paired_pool_row` looks up "name", so that one must
// stay.
const std::vector<std::string>& pool_columns() {
  static const std::vector<std::string> columns{"name", "size",   "allocated", "free",
                                                "cap",  "health", "altroot"};
  return columns;
}

// Rows made with these columns carry the "name" and "used" keys that `summarize_snapshots` reads.
const std::vector<std::string>& dataset_columns() {
  static const std::vector<std::string> columns{"name",  "used", "avail",
                                                "refer", "type", "mountpoint"};
  return columns;
}

// The fixed `-o` order is the one `parse_property_list` expects. Types {snapshot}, properties
// {used, quota} and dataset `tank/a` give `get -Hp -o name,property,value -t snapshot used,quota
// tank/a`.
std::vector<std::string> get_args(const std::optional<std::string>& dataset,
                                  const std::vector<std::string>& types,
                                  const std::vector<std::string>& properties) {
  std::vector<std::string> args{"get", "-Hp", "-o", "name,property,value"};
  if (!types.empty()) {
    args.emplace_back("-t");
    args.push_back(join(types, ","));
  }
  args.push_back(properties.empty() ? std::string("all") : join(properties, ","));
  if (dataset) args.push_back(*dataset);
  return args;
}

Result<std::vector<ZfsRow>> ZfsTool::list_pools_until(GiveUp until) const {
  const auto out = TRY(run_cmd_until(zpool_path_, listing_args(pool_columns()), std::move(until)));
  return parse_rows(out, pool_columns());
}

Result<std::vector<ZfsRow>> ZfsTool::list_datasets_until(const DatasetQuery& query,
                                                         GiveUp until) const {
  auto args = listing_args(dataset_columns());
  // A recursive snapshot query of `tank` ends in `-t snapshot -r tank`; the dataset is an operand
  // and so comes after the options.
  args.emplace_back("-t");
  args.emplace_back(dataset_kind_word(query.dataset_kind));
  if (query.recursive) args.emplace_back("-r");
  if (query.dataset) args.push_back(*query.dataset);
  const auto out = TRY(run_cmd_until(zfs_path_, args, std::move(until)));
  return parse_rows(out, dataset_columns());
}

Result<std::vector<ZfsRow>> ZfsTool::list_pools(GiveUp until) const {
  return list_pools_until(std::move(until));
}

// The defaults of `DatasetQuery` do the narrowing: without `-r`, and with the kind `Filesystem`,
// naming the pool lists its root dataset and not the children.
Result<std::vector<ZfsRow>> ZfsTool::root_dataset(std::string_view pool, GiveUp until) const {
  return list_datasets_until({.dataset = std::string(pool)}, std::move(until));
}

// Lists every pool and compares names exactly, so a missing pool is an empty optional while a
// failed listing is still an error.
Result<std::optional<ZfsRow>> ZfsTool::paired_pool_row(std::string_view pool, GiveUp until) const {
  for (auto& row : TRY(list_pools_until(std::move(until)))) {
    if (row["name"].as_string() == pool) return std::move(row);
  }
  return std::nullopt;
}

// No interval is given, so the tool prints one report and exits instead of repeating until it is
// killed.
Result<std::vector<PoolIostatRow>> ZfsTool::iostat(std::string_view pool, GiveUp until) const {
  const auto out =
      TRY(run_cmd_until(zpool_path_, {"iostat", "-Hp", "-v", std::string(pool)}, std::move(until)));
  return parse_iostat(out);
}

Result<PoolLatency> ZfsTool::iostat_latency(std::string_view pool, GiveUp until) const {
  const auto out =
      TRY(run_cmd_until(zpool_path_, {"iostat", "-Hp", "-l", std::string(pool)}, std::move(until)));
  if (auto latency = parse_pool_iostat_latency(out)) return *latency;
  return zfs_failure(ZfsError::Parse{fmt::format("no iostat row for pool {}", pool)});
}

}  // namespace corvel::cn_platform
