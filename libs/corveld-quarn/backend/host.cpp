/*
 * Carries out the engine's work on zones, ZFS datasets and seed disks by running the system's
 * command line tools. A command passes through child_of, which builds the process, start, which
 * runs it and rejects failed, overflowing or late runs, and judge, which turns the exit status
 * into output or an error; run and run_with chain the three. The parse functions turn tool output
 * into values and skip lines they cannot read. Undo steps list complaints to tolerate, so that
 * repeating them succeeds. The seed disk is the one operation here that records its steps in a
 * journal.
 */
#include "corveld-quarn/backend/host.hpp"

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/log.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corveld-cn-platform/tool.hpp"
#include "corveld-cn-platform/zoneadm.hpp"
#include "corveld-quarn/error.hpp"
#include "corveld-quarn/export.hpp"
#include "corveld-quarn/files.hpp"
#include "corveld-quarn/journal.hpp"

namespace corvel::quarn {
namespace {

constexpr Logger LOG{"corveld_quarn::backend::host"};

constexpr std::string_view ZFS = "/usr/sbin/zfs";
constexpr std::string_view ZONEADM = "/usr/sbin/zoneadm";
constexpr std::string_view ZONECFG = "/usr/sbin/zonecfg";
constexpr std::string_view ZELNAR = "/usr/bin/zelnar";
constexpr std::string_view LOFIADM = "/usr/sbin/lofiadm";
constexpr std::string_view UMOUNT = "/usr/sbin/umount";

ProcessSpec child_of(std::string_view bin, const std::vector<std::string>& args,
                     const RunInput& input) {
  std::vector<std::string> argv{std::string(bin)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessSpec spec = cn_platform::tool_spec(std::move(argv));
  spec.env = input.env;
  spec.input = input.stdin_bytes;
  // A caller's limit can shorten the tool's usual time but not extend it; run_with sets its own
  // time afterwards.
  if (input.limit) spec.timeout = std::min(spec.timeout.get(), *input.limit);
  return spec;
}

/// What one run of a tool came to: its output, or its exit as an error unless tolerated.
Result<std::string> judge(std::string_view bin, const std::vector<std::string>& args,
                          const RunInput& input, const ProcessOutput& output) {
  if (output.status.success()) return from_utf8_lossy(output.out);
  std::string complaint = from_utf8_lossy(output.err);
  LOG.debug("host: exited non-zero bin={} args={} status={} stderr={}", bin, join(args, " "),
            output.status.to_string(), trim(complaint));
  // A tolerated complaint turns the failure into success with empty output, so a caller cannot
  // tell it from a tool that printed nothing. Matching is by substring of stderr, and the exit has
  // been logged by then either way.
  for (const auto& text : input.tolerated) {
    if (complaint.find(text) != std::string::npos) return std::string();
  }
  return quarn_error(QuarnError::ToolExited{std::string(bin), output.status, std::move(complaint)});
}

Result<ProcessOutput> start(std::string_view bin, const std::vector<std::string>& args,
                            const ProcessSpec& spec) {
  LOG.debug("host: run bin={} args={}", bin, join(args, " "));
  auto output = cn_platform::run_tool(spec);
  if (!output) return quarn_error(QuarnError::SpawnFailed{std::string(bin), output.error()});
  if (output->overflowed) {
    return quarn_error(QuarnError::Message{
        fmt::format("{} printed more than {} bytes and was stopped", bin, spec.max_kept)});
  }
  // A late run is an error only under AtDeadline::Kill. Otherwise the output goes back with
  // timed_out set, and the caller must look at that before it judges the status.
  if (output->timed_out && spec.at_deadline == AtDeadline::Kill) {
    return quarn_error(
        QuarnError::Message{fmt::format("{} ran longer than {} and was stopped", bin,
                                        cn_platform::limit_text(spec.timeout.get()))});
  }
  return output;
}

/// Each mount of /etc/mnttab as its special device or dataset and its mount point.
Result<std::vector<std::pair<std::string, std::string>>> mount_table() {
  std::vector<std::pair<std::string, std::string>> mounts;
  // A missing table counts as an empty one, so callers then find nothing to unmount; a table that
  // exists but cannot be read is an error.
  const auto text = TRY(read_file_if_exists("/etc/mnttab").context("read /etc/mnttab"));
  for (const auto line : split(text.value_or(""), "\n")) {
    const auto fields = split(line, "\t");
    if (fields.size() >= 2) mounts.emplace_back(fields[0], fields[1]);
  }
  return mounts;
}

// Drops a tool's output and keeps its error, for commands where success is the whole answer.
Result<> ran(Result<std::string> output) {
  if (!output) return output.error();
  return {};
}

std::string uuid_text(const Uuid& uuid) {
  return uuid.to_string();
}

std::vector<std::string> with_props(std::vector<std::string> args, const PropertyList& props,
                                    bool with_option) {
  // The create and clone subcommands take each property as "-o name=value", while set takes bare
  // "name=value" words; with_option chooses between them. The pairs follow whatever args already
  // holds, in list order.
  for (const auto& [name, value] : props) {
    if (with_option) args.emplace_back("-o");
    args.push_back(fmt::format("{}={}", name, value));
  }
  return args;
}

std::string joined_names(const std::vector<std::string>& names) {
  return join(names, ",");
}

/// Lines split at line feeds, a carriage return before one dropped; no empty line after the last
/// line feed.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the text, which must outlive them. "a\r\n\nb" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return on a last line without a line feed is kept, since it is not part of a line
    // ending.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Reads the last OS error, so it must be called straight after the failed system call, before
// anything else can overwrite it.
Error os_failure_at(const Path& path) {
  return io_error(path, last_os_error());
}

bool file_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

/// A lookup's failure as the engine reports it.
Error as_zoneadm_error(const Error& error) {
  // Failures of zoneadm become the engine's own error type with the same message; other errors
  // pass through unchanged.
  if (const auto* zoneadm = cn_platform::zoneadm_error_in(error)) {
    return quarn_error(QuarnError::Zoneadm{zoneadm->message()});
  }
  return error;
}

// Separates "there is no such zone", which the lookups below treat as an answer, from a lookup
// that failed.
bool is_not_found(const Error& error) {
  const auto* zoneadm = cn_platform::zoneadm_error_in(error);
  return zoneadm && zoneadm->get_if<cn_platform::ZoneadmError::NotFound>();
}

}  // namespace

Result<std::string> run(std::string_view bin, const std::vector<std::string>& args,
                        const RunInput& input) {
  const ProcessSpec spec = child_of(bin, args, input);
  auto output = TRY(start(bin, args, spec));
  return judge(bin, args, input, output);
}

Result<std::optional<std::string>> run_with(std::string_view bin,
                                            const std::vector<std::string>& args,
                                            const RunInput& input, Duration limit) {
  ProcessSpec spec = child_of(bin, args, input);
  // Replaces the time child_of chose, so input.limit has no effect here.
  spec.timeout = limit;
  spec.at_deadline = AtDeadline::Leave;
  auto output = TRY(start(bin, args, spec));
  // No value means that the time ran out. An empty string is different: the tool ended, with no
  // output or with a tolerated complaint. The test comes before judge so that a timeout is not
  // reported as a bad exit.
  if (output.timed_out) return std::optional<std::string>();
  return std::optional<std::string>(TRY(judge(bin, args, input, output)));
}

Result<> write_seed_file(const Path& path, std::string_view bytes) {
  // An existing file is emptied first, so no tail of longer old content remains.
  auto file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (!file) return io_error(path, file.error());
  if (auto written = write_all(file->get(), bytes); !written) {
    return io_error(path, written.error());
  }
  return {};
}

bool is_zephrun_link(std::string_view name) {
  constexpr std::string_view PREFIX = "zephrun";
  if (!name.starts_with(PREFIX)) return false;
  // zephrun7 and zephrun10 pass; zephrun, zephrun0 and zephrun7a do not.
  const std::string_view digits = name.substr(PREFIX.size());
  if (digits.empty() || digits == "0") return false;
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

PropertyMap parse_props(std::string_view out) {
  PropertyMap props;
  for (const auto line : lines_of(out)) {
    const auto fields = split(line, "\t");
    // A property that appears twice keeps its last value. Lines with fewer than two fields are
    // skipped.
    if (fields.size() >= 2) props[std::string(fields[0])] = std::string(fields[1]);
  }
  return props;
}

std::map<std::string, PropertyMap> parse_volume_props(std::string_view out) {
  std::map<std::string, PropertyMap> volumes;
  for (const auto line : lines_of(out)) {
    const auto fields = split(line, "\t");
    if (fields.size() >= 3) {
      // The outer key is the volume and the inner one the property: "zones/a", "volsize" and
      // "1024" on one line set volumes["zones/a"]["volsize"] to "1024".
      volumes[std::string(fields[0])][std::string(fields[1])] = std::string(fields[2]);
    }
  }
  return volumes;
}

VolumeSizes parse_volume_sizes(std::string_view out) {
  VolumeSizes volumes;
  for (const auto line : lines_of(out)) {
    const auto fields = split(line, "\t");
    if (fields.size() < 2) continue;
    // A size that is not a plain decimal number, such as "-" or "10G", drops the volume from the
    // result without an error.
    if (const auto size = unsigned_decimal<uint64_t>(fields[1])) {
      volumes.emplace_back(std::string(fields[0]), *size);
    }
  }
  return volumes;
}

uint64_t parse_refreservation_sum(std::string_view out) {
  uint64_t sum = 0;
  for (const auto line : lines_of(out)) {
    if (const auto bytes = unsigned_decimal<uint64_t>(trim(line))) {
      // The sum stops at the largest value instead of wrapping to a small one. The test subtracts
      // because sum + *bytes could itself overflow: with 10 left below the maximum, adding 20
      // gives the maximum.
      sum = *bytes > std::numeric_limits<uint64_t>::max() - sum
                ? std::numeric_limits<uint64_t>::max()
                : sum + *bytes;
    }
  }
  return sum;
}

std::vector<std::string> parse_clones(std::string_view column) {
  std::vector<std::string> clones;
  for (const auto piece : split(column, ",")) {
    const auto name = trim(piece);
    // A lone "-" is how zfs prints an empty column, so it yields no clones.
    if (!name.empty() && name != "-") clones.emplace_back(name);
  }
  return clones;
}

SnapshotClones parse_snapshot_clones(std::string_view out) {
  SnapshotClones snapshots;
  for (const auto line : lines_of(out)) {
    const size_t tab = line.find('\t');
    const auto name = trim(line.substr(0, tab));
    if (name.empty()) continue;
    // A line without a tab still counts as a snapshot, one with no clones. "zones/a@s", a tab and
    // "zones/b,zones/c" give that snapshot with two clones.
    const std::string_view column = tab == std::string_view::npos ? "-" : line.substr(tab + 1);
    snapshots.emplace_back(std::string(name), parse_clones(split(column, "\t").front()));
  }
  return snapshots;
}

std::vector<Uuid> parse_zone_list(std::string_view out) {
  std::vector<Uuid> uuids;
  for (const auto line : lines_of(out)) {
    const auto fields = split(line, ":");
    // The UUID is the fifth field of zoneadm's colon-separated listing. A zone whose field is
    // empty or no UUID is left out.
    if (fields.size() < 5) continue;
    if (auto uuid = Uuid::parse(fields[4])) uuids.push_back(*uuid);
  }
  return uuids;
}

// Zones.

Result<bool> HostBackend::zone_configured(const Uuid& uuid) {
  // A zone that is not found is the answer false; other lookup failures stay errors, so that
  // trouble with the tool does not read as an absent zone.
  auto found = cn_platform::ZoneadmTool().lookup(uuid_text(uuid));
  if (found) return true;
  if (is_not_found(found.error())) return false;
  return as_zoneadm_error(found.error());
}

Result<std::optional<ZoneSummary>> HostBackend::zone_info(const Uuid& uuid) {
  auto found = cn_platform::ZoneadmTool().lookup(uuid_text(uuid));
  if (!found) {
    // An absent zone is an empty optional, not an error.
    if (is_not_found(found.error())) return std::optional<ZoneSummary>();
    return as_zoneadm_error(found.error());
  }
  return std::optional<ZoneSummary>(
      ZoneSummary{.zoneid = found->zone_id,
                  .state = std::move(found->state),
                  .brand = std::move(found->brand),
                  .zonepath = from_utf8_lossy(found->zonepath.native())});
}

Result<std::vector<Uuid>> HostBackend::list_zone_uuids() {
  // The -c flag includes zones that are configured but not running, and -p gives the
  // colon-separated form that parse_zone_list reads.
  return parse_zone_list(TRY(run(ZONEADM, {"list", "-cp"})));
}

Result<> HostBackend::zonecfg(const ZoneTarget& target, std::string_view script) {
  std::vector<std::string> args;
  if (const auto* name = std::get_if<std::string>(&target.zone)) {
    args = {"-z", *name};
  } else {
    args = {"-u", uuid_text(std::get<Uuid>(target.zone))};
  }
  // "-f -" makes zonecfg read its commands from standard input, so the script needs no temporary
  // file.
  args.insert(args.end(), {"-f", "-"});
  return ran(run(ZONECFG, args, {.stdin_bytes = std::string(script)}));
}

Result<> HostBackend::zoneadm_install(const InstallRequest& request) {
  std::vector<std::string> args = {"-z", request.zonename, "install", "-q",
                                   std::to_string(request.quota)};
  // The image and the nodataset switch are passed only when the request sets them.
  if (request.image_uuid) args.insert(args.end(), {"-t", uuid_text(*request.image_uuid)});
  if (request.nodataset) args.insert(args.end(), {"-x", "nodataset"});
  return ran(run(ZONEADM, args));
}

Result<> HostBackend::make_zone_root_traversable(std::string_view zonepath) {
  const Path root = Path(zonepath) / "root";
  if (::chmod(root.c_str(), 0755) != 0) return os_failure_at(root);
  return {};
}

Result<> HostBackend::zoneadm_boot(const Uuid& uuid) {
  return ran(run(ZONEADM, {"-u", uuid_text(uuid), "boot"}));
}

Result<> HostBackend::zoneadm_halt(const Uuid& uuid) {
  // These complaints mean that the zone is already down, so halting it again succeeds. Boot and
  // reboot tolerate nothing.
  return ran(run(ZONEADM, {"-u", uuid_text(uuid), "halt"},
                 {.tolerated = {"not running", "is not in", "not been booted"}}));
}

Result<> HostBackend::zoneadm_reboot(const Uuid& uuid) {
  return ran(run(ZONEADM, {"-u", uuid_text(uuid), "reboot"}));
}

Result<> HostBackend::zlogin_shutdown(const Uuid& uuid, Duration limit) {
  // Asks the guest for run level 5, power off, without a prompt or a grace period. Only the
  // command's own exit is judged; the zone's state is not looked up afterwards.
  const std::vector<std::string> command{"shutdown", "-y", "-i", "5", "-g", "0"};
  const auto ended = cn_platform::zone_exec(uuid_text(uuid), command, limit);
  if (!ended)
    return quarn_error(QuarnError::SpawnFailed{std::string(cn_platform::ZLOGIN), ended.error()});
  if (ended->timed_out) return invalid_payload("zlogin shutdown of {} timed out", uuid_text(uuid));
  TRY(judge(cn_platform::ZLOGIN, cn_platform::zlogin_args(uuid_text(uuid), command), {}, *ended));
  return {};
}

Result<std::string> HostBackend::zonecfg_export(const Uuid& uuid) {
  return run(ZONECFG, {"-u", uuid_text(uuid), "export"});
}

Result<> HostBackend::svccfg_kiplo_exec_timeout(std::string_view zonepath, uint64_t seconds) {
  // The environment points svccfg at the repository file inside the zone's root. Without it the
  // property would be set in the host's own service configuration.
  return ran(run(
      "/usr/sbin/svccfg",
      {"-s", "svc:/jarnvik/kiplo:execute", "setprop", "start/timeout_seconds", "=",
       "count:", std::to_string(seconds)},
      {.env = {{"SVCCFG_CONFIGD_PATH", "/lib/svc/bin/svc.configd"},
               {"SVCCFG_REPOSITORY", fmt::format("{}/root/etc/svc/repository.db", zonepath)}}}));
}

Result<ProvisioningOutcome> HostBackend::wait_provisioning(std::string_view zonepath,
                                                           Duration limit) {
  const std::string dir = fmt::format("{}/root/var/svc", zonepath);
  const std::string marker = dir + "/provisioning";
  const std::string failure = dir + "/provision_failure";
  // Monotonic time, so a change of the wall clock neither shortens nor stretches the wait.
  const Duration deadline = clock_->monotonic() + limit;
  while (true) {
    struct stat st{};
    // Only ENOENT means that the marker is gone; another lstat error counts as still present and
    // waits on. lstat also keeps a link with a missing target from reading as absent. A marker
    // that is not there at the first look ends the wait at once.
    const bool absent = ::lstat(marker.c_str(), &st) != 0 && errno == ENOENT;
    if (absent) break;
    // Checked after the marker, so even a limit of zero gets one look.
    if (clock_->monotonic() >= deadline) {
      return ProvisioningOutcome{.kind = ProvisioningOutcome::Kind::TimedOut};
    }
    clock_->sleep(std::chrono::milliseconds(100));
  }
  if (!file_exists(failure)) return ProvisioningOutcome{};
  // The guest writes the report: read it beneath the zone path, never through a link.
  auto text = read_beneath(Path(zonepath), "root/var/svc/provision_failure");
  std::string message;
  // A report that cannot be read or is not UTF-8 leaves the message empty, but the outcome is
  // still Failed, because the file's existence decides that.
  if (text && is_valid_utf8(*text)) message = std::string(trim(*text));
  return ProvisioningOutcome{.kind = ProvisioningOutcome::Kind::Failed,
                             .message = std::move(message)};
}

Result<> HostBackend::zoneadm_uninstall_force(const Uuid& uuid) {
  // A zone that is gone or was never installed needs no uninstalling, so the step can be repeated.
  return ran(run(ZONEADM, {"-u", uuid_text(uuid), "uninstall", "-F"},
                 {.tolerated = {"No such zone", "not installed", "in the configured state"}}));
}

Result<> HostBackend::zonecfg_delete_force(const Uuid& uuid) {
  return ran(run(ZONECFG, {"-u", uuid_text(uuid), "delete", "-F"},
                 {.tolerated = {"No such zone", "could not be found"}}));
}

Result<> HostBackend::copy_config_dir(std::string_view from, std::string_view to) {
  const Path config = Path(to) / "config";
  if (auto made = make_directories(config, 0755); !made) return io_error(config, made.error());
  // The mode given at creation is narrowed by the umask, and a directory that already existed
  // keeps its old one; this sets 0755 in both cases.
  if (::chmod(config.c_str(), 0755) != 0) return os_failure_at(config);
  // The shell is there to expand the asterisk. The paths arrive as $1 and $2 instead of being
  // pasted into the script, so spaces or quotes in them stay plain text; "cp-config" fills $0.
  return ran(run("/bin/sh", {"-c", R"(cp -pPR "$1"/config/* "$2"/config/)", "cp-config",
                             std::string(from), std::string(to)}));
}

Result<> HostBackend::brand_install_reprovision(std::string_view brand, std::string_view zonepath,
                                                std::string_view zonename) {
  std::string program;
  // The brand picks the install program, and an unlisted brand is refused before anything runs.
  if (brand == "bhyve") {
    program = "/usr/lib/brand/bhyve/binstall";
  } else if (brand == "morlek" || brand == "morlek-minimal") {
    program = fmt::format("/usr/lib/brand/{}/minstall", brand);
  } else {
    return quarn_error(QuarnError::UnsupportedBrand{std::string(brand)});
  }
  return ran(run(program, {"-r", "-R", std::string(zonepath), "-z", std::string(zonename)}));
}

// ZFS.

Result<> HostBackend::zfs_create(std::string_view dataset, const PropertyList& props) {
  auto args = with_props({"create"}, props, true);
  args.emplace_back(dataset);
  return ran(run(ZFS, args));
}

Result<bool> HostBackend::zfs_snapshot_exists(std::string_view snapshot) {
  // Calls the tool directly because the exit status is the answer: run would turn a tolerated
  // "does not exist" into an empty success. Another complaint is an error, not a false.
  auto output = cn_platform::run_tool(cn_platform::tool_spec(
      {std::string(ZFS), "get", "-Ho", "value", "name", std::string(snapshot)}));
  if (!output) return quarn_error(QuarnError::SpawnFailed{std::string(ZFS), output.error()});
  if (output->status.success()) return true;
  const std::string complaint = from_utf8_lossy(output->err);
  if (complaint.find("does not exist") != std::string::npos) return false;
  return invalid_payload("zfs get {}: {}", snapshot, trim(complaint));
}

Result<> HostBackend::zfs_snapshot(std::string_view snapshot) {
  return ran(run(ZFS, {"snapshot", std::string(snapshot)}));
}

Result<> HostBackend::zfs_clone(std::string_view snapshot, std::string_view dataset,
                                const PropertyList& props) {
  auto args = with_props({"clone", "-F"}, props, true);
  args.emplace_back(snapshot);
  args.emplace_back(dataset);
  return ran(run(ZFS, args));
}

Result<> HostBackend::zfs_create_volume(std::string_view volume, uint64_t size_mib,
                                        const PropertyList& props) {
  auto args = with_props({"create"}, props, true);
  // The size goes out in mebibytes with its unit: 10240 becomes "10240M".
  args.insert(args.end(), {"-V", fmt::format("{}M", size_mib), std::string(volume)});
  return ran(run(ZFS, args));
}

Result<> HostBackend::zfs_set(std::string_view dataset, const PropertyList& props) {
  auto args = with_props({"set"}, props, false);
  args.emplace_back(dataset);
  return ran(run(ZFS, args));
}

Result<SnapshotClones> HostBackend::zfs_snapshot_clones(std::string_view dataset) {
  // A depth of 1 lists the dataset's own snapshots and not those of its children. A missing
  // dataset gives an empty list.
  return parse_snapshot_clones(TRY(run(
      ZFS, {"list", "-H", "-t", "snapshot", "-d", "1", "-o", "name,clones", std::string(dataset)},
      {.tolerated = {"does not exist"}})));
}

Result<VolumeSizes> HostBackend::zfs_list_volumes(std::string_view dataset) {
  // The p flag prints exact byte counts. Without it sizes come as "10G", which parse_volume_sizes
  // would skip. Unlike the snapshot listing, a missing dataset is an error here.
  return parse_volume_sizes(
      TRY(run(ZFS, {"list", "-Hrpt", "volume", "-o", "name,volsize", std::string(dataset)})));
}

Result<uint64_t> HostBackend::zfs_sum_volume_refreservation(std::string_view dataset) {
  // Exact numbers are needed here too: a rounded "1.5G" would be left out of the sum.
  return parse_refreservation_sum(TRY(
      run(ZFS, {"list", "-Hpr", "-t", "volume", "-o", "refreservation", std::string(dataset)})));
}

Result<PropertyMap> HostBackend::zfs_get_props(std::string_view dataset,
                                               const std::vector<std::string>& names) {
  // The H flag drops the header and separates columns by tabs, as parse_props expects. The names
  // travel as one comma-separated word.
  return parse_props(TRY(
      run(ZFS, {"get", "-Hp", "-o", "property,value", joined_names(names), std::string(dataset)})));
}

Result<std::map<std::string, PropertyMap>> HostBackend::zfs_get_volumes(
    std::string_view dataset, const std::vector<std::string>& names) {
  return parse_volume_props(
      TRY(run(ZFS, {"get", "-Hpr", "-t", "volume", "-o", "name,property,value", joined_names(names),
                    std::string(dataset)})));
}

Result<> HostBackend::zfs_destroy_recursive(std::string_view dataset) {
  // Takes children and snapshots along with the dataset; one that is already gone counts as
  // destroyed.
  return ran(run(ZFS, {"destroy", "-rf", std::string(dataset)},
                 {.tolerated = {"does not exist", "dataset does not exist"}}));
}

Result<> HostBackend::zfs_destroy_deferred(std::string_view snapshot) {
  // With -d a snapshot that still has clones or holds is marked and goes when the last of them
  // does, so success does not mean that it is gone.
  return ran(run(ZFS, {"destroy", "-d", std::string(snapshot)},
                 {.tolerated = {"does not exist", "could not find any snapshots to destroy"}}));
}

Result<> HostBackend::zfs_promote(std::string_view dataset) {
  return ran(run(ZFS, {"promote", std::string(dataset)}));
}

Result<> HostBackend::zfs_rename(std::string_view from, std::string_view to) {
  return ran(run(ZFS, {"rename", "-f", std::string(from), std::string(to)}));
}

Result<> HostBackend::zfs_unmount(std::string_view dataset) {
  // A dataset that is not mounted counts as unmounted, so this can be repeated; the mount below
  // tolerates no complaint.
  return ran(run(ZFS, {"umount", std::string(dataset)},
                 {.tolerated = {"not a mountpoint", "not currently mounted"}}));
}

Result<> HostBackend::zfs_mount(std::string_view dataset) {
  return ran(run(ZFS, {"mount", std::string(dataset)}));
}

// The seed disk: the directory, the lofi device and the mount are taken in that order and given
// back in the reverse one, each only when taking it succeeded.

// Both are journalled before they are taken, so that a run cut off in between leaves them to the
// undo of the next: the mount directory first, so that the device, undone before it, is unmounted
// and detached before the directory goes.

Result<> HostBackend::build_nocloud_seed(std::string_view target, const SeedFiles& files,
                                         ResourceJournal& journal) {
  const std::string mount_dir(trim(TRY(run("/usr/bin/mktemp", {"-d", "/tmp/lofs-fat16-XXXXXX"}))));
  const size_t mount = TRY(journal.plan("seed-mount", UndoAction::Umount{mount_dir}));
  TRY(journal.mark_started(mount));
  const size_t mapping =
      TRY(journal.plan("seed-device", UndoAction::LofiadmDetach{std::string(target)}));
  TRY(journal.mark_started(mapping));
  auto attached = run(LOFIADM, {"-a", std::string(target)});
  if (!attached) {
    ::rmdir(mount_dir.c_str());
    return attached.error();
  }
  const std::string device(trim(*attached));
  // If the journal cannot be updated, formatting is skipped, but the device is still detached and
  // the directory removed below.
  auto written = journal.mark_done(mapping);
  if (written) written = seed_format_and_write(device, mount_dir, files);
  // Detaching is tried whether or not the seed was written. rmdir removes nothing but an empty
  // directory, and its result is ignored.
  auto detached = run(LOFIADM, {"-d", device});
  ::rmdir(mount_dir.c_str());
  // The write error comes first, since it is the earlier one and says why there is no seed. A
  // failed detach after a good write is still an error, because the device stays attached.
  if (!written) return written.error();
  if (!detached) {
    return quarn_error(QuarnError::SeedDisk{
        fmt::format("cidata written but `lofiadm -d {}` failed (leaked device): {}", device,
                    detached.error().message())});
  }
  return journal.mark_done(mount);
}

Result<> HostBackend::lofi_release(std::string_view file) {
  // `lofiadm FILE` names the device that maps the file, or complains that none does.
  const std::string device(
      trim(TRY(run(LOFIADM, {std::string(file)}, {.tolerated = {"No such device or address"}}))));
  // An empty name means that the file is not mapped, and there is nothing to release.
  if (device.empty()) return {};
  for (const auto& [special, where] : TRY(mount_table())) {
    // A mounted device is busy and cannot be detached, so its mounts go first. "not mounted" is
    // tolerated in case one vanished after the table was read.
    if (special == device) TRY(ran(run(UMOUNT, {where}, {.tolerated = {"not mounted"}})));
  }
  return ran(run(LOFIADM, {"-d", device}, {.tolerated = {"No such device or address"}}));
}

Result<> HostBackend::unmount_and_remove(std::string_view dir) {
  for (const auto& [special, where] : TRY(mount_table())) {
    // The path is compared as text, so dir must be spelled as in the mount table. With no match
    // only the rmdir is left, and its failure is ignored.
    if (where == dir) TRY(ran(run(UMOUNT, {where}, {.tolerated = {"not mounted"}})));
  }
  ::rmdir(std::string(dir).c_str());
  return {};
}

Result<> HostBackend::seed_format_and_write(const std::string& device, const std::string& mount_dir,
                                            const SeedFiles& files) {
  // mkfs wants the raw device and mount the block one: /dev/lofi/1 becomes /dev/rlofi/1.
  const std::string raw = replace_all(device, "/lofi/", "/rlofi/");
  // The "y" on standard input answers mkfs's question before it formats. The volume label CIDATA
  // is what cloud-init's NoCloud source looks for.
  TRY(ran(run(
      "/usr/sbin/mkfs",
      {"-F", "pcfs", "-o", fmt::format("b={},nofdisk,fat={},size={}", "CIDATA", 16, 32768), raw},
      {.stdin_bytes = "y\n"})));
  TRY(ran(run("/usr/sbin/mount", {"-F", "pcfs", "-o", "rw", device, mount_dir})));

  std::vector<std::pair<std::string_view, std::string_view>> entries = {
      {"meta-data", files.meta_data}};
  // The optional files are left out entirely when not given, not written empty.
  if (files.network_config) entries.emplace_back("network-config", *files.network_config);
  entries.emplace_back("user-data", files.user_data);
  if (files.vendor_data) entries.emplace_back("vendor-data", *files.vendor_data);
  Result<> written;
  for (const auto& [name, content] : entries) {
    written = write_seed_file(Path(mount_dir) / name, content);
    // Stops at the first failed file but falls through to the unmount, because the caller cannot
    // detach a device that is still mounted.
    if (!written) break;
  }

  auto unmounted = run(UMOUNT, {mount_dir});
  // As in the caller, a write error is returned ahead of an unmount error.
  if (!written) return written;
  if (!unmounted) {
    return quarn_error(
        QuarnError::SeedDisk{fmt::format("cidata written but `umount {}` failed (leaked mount): {}",
                                         mount_dir, unmounted.error().message())});
  }
  return {};
}

// NIC tags.

Result<> HostNicTagRegistrar::ensure(std::string_view tag) {
  // Such link names are accepted by form alone, without asking the registry.
  if (is_zephrun_link(tag)) return {};
  const std::vector<std::string> args{"exists", "-l", std::string(tag)};
  ProcessSpec spec = child_of(ZELNAR, args, {});
  spec.inherit_stdin = true;
  // Nothing but the exit status matters, so the output is discarded and judge is not used: here a
  // non-zero exit is an answer and gets its own message.
  spec.out = spec.err = Sink::Discard;
  // A registry that did not answer is no answer that the tag is missing.
  const auto output = TRY(start(ZELNAR, args, spec));
  if (output.status.success()) return {};
  return invalid_payload(
      "nic_tag {} is not registered and is not a Zephrun link; refusing to auto-create",
      quote(tag));
}

}  // namespace corvel::quarn
