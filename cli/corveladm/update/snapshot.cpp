/*
 * Takes one tagged snapshot of a zone's dataset tree and can be repeated after a partial run.
 * `snapshot_zone` lists the datasets, passes the listing and an existence probe to
 * `snapshot_commands`, then runs the returned commands in order. The first failure ends the run,
 * and snapshots already taken stay for the next one to find.
 */
#include "corveladm/update/snapshot.hpp"

#include "corvel-base/text.hpp"
#include "corvel-channel/names.hpp"
#include "corveladm/release/fleet_nodes.hpp"

namespace corveladm::fleet_update {
namespace {

/// The output of a `zfs` command that succeeded; any failure under `phrase`.
Result<std::string> zfs(const Host& host, std::vector<std::string> argv,
                        const std::string& phrase) {
  argv.insert(argv.begin(), "zfs");
  auto ran = gz_exec(host, argv);
  if (!ran) return std::move(ran).error().context(phrase);
  return checked_stdout(*ran, "zfs").context(phrase);
}

}  // namespace

std::vector<std::vector<std::string>> snapshot_commands(
    const std::string& dataset, std::string_view listing, std::string_view tag,
    const std::function<bool(const std::string&)>& exists) {
  auto missing = release::missing_snapshots(listing, tag, exists);
  // `zfs snapshot -r` takes the whole tree at one moment, but fails if a descendant already has
  // the tag, hence the single commands otherwise. With nothing missing from a non-empty listing,
  // no command is returned.
  if (missing.size() == lines(listing).size()) {
    return {{"snapshot", "-r", fmt::format("{}@{}", dataset, tag)}};
  }
  std::vector<std::vector<std::string>> commands;
  for (auto& name : missing) commands.push_back({"snapshot", std::move(name)});
  return commands;
}

Result<std::string> snapshot_zone(const Host& host, Uuid zone, std::string_view tag) {
  TRY(channel::validate_revision(tag).context("snapshot name"));
  const auto dataset = fmt::format("zones/{}", zone);
  const auto listing = TRY(zfs(host, {"list", "-H", "-o", "name", "-r", dataset},
                               fmt::format("list the datasets of {}", dataset)));
  const auto exists = [&](const std::string& name) {
    const auto found = gz_exec(host, {"zfs", "list", "-H", "-t", "snapshot", name});
    // A probe that could not run counts as missing, so the snapshot is attempted.
    return found && found->status.success();
  };
  for (auto& command : snapshot_commands(dataset, listing, tag, exists)) {
    // Built first, because the next line moves the command away.
    const auto phrase = fmt::format("snapshot {}", command.back());
    TRY(zfs(host, std::move(command), phrase));
  }
  return fmt::format("{}@{}", dataset, tag);
}

}  // namespace corveladm::fleet_update
