/*
 * Puts an engine's files into a zone's dataset, reads them back, and builds the text they hold. A
 * write below a zone path first turns the target into a path relative to the zone path, then
 * reaches its directory from an open descriptor of the zone path, and replaces the file there by
 * name. The configuration and network writers sit on top of that route: they test for links and
 * make the directory before the first file goes in. Nothing is kept between calls, so the order of
 * steps inside each writer is what protects the host's files.
 */
#include "corveld-quarn/files.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/descriptor.hpp"
#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corvel-record/table.hpp"
#include "corveld-quarn/error.hpp"

namespace corvel::quarn {

CORVEL_RECORD(MetadataFile, FIELD(internal_metadata), FIELD(customer_metadata));

namespace {

/// The components of a path: repeated separators and "." dropped, ".." kept.
std::vector<std::string> components_of(const Path& path) {
  // "/zones//a/./b" gives zones, a, b. The leading separator leaves no trace, so a caller that
  // cares whether a path is absolute must ask the path itself.
  std::vector<std::string> components;
  for (const std::string_view piece : split(path.native(), "/")) {
    if (!piece.empty() && piece != ".") components.emplace_back(piece);
  }
  return components;
}

/// `path` below `zonepath`, component by component.
Result<Path> relative_to_zonepath(const Path& zonepath, const Path& path) {
  const auto zone = components_of(zonepath);
  const auto target = components_of(path);
  // The component lists of "/zones/a" and "zones/a" are equal, so the kind of path is compared
  // apart from them.
  const bool same_kind = zonepath.is_absolute() == path.is_absolute();
  // The size test must come before std::equal, which reads as many components from the target as
  // the zone path has. Comparing whole components keeps /zones/ab from passing as a path under
  // /zones/a, as a comparison of text would let it.
  if (!same_kind || target.size() < zone.size() ||
      !std::equal(zone.begin(), zone.end(), target.begin())) {
    return invalid_payload("internal: {} is not under zonepath {}", from_utf8_lossy(path.native()),
                           from_utf8_lossy(zonepath.native()));
  }
  Path relative;
  // With zone path /zones/a and target /zones/a/config/tags.json the loop starts at 2 and gives
  // config/tags.json. A target equal to the zone path gives an empty path.
  for (size_t i = zone.size(); i < target.size(); ++i) relative /= target[i];
  return relative;
}

Result<Descriptor> open_directory(const Path& dir) {
  auto opened = open_file(dir, O_RDONLY | O_DIRECTORY);
  if (!opened) return io_error(dir, opened.error());
  return opened;
}

/// Replaces `target`, whose directory is open as `dir`. A failure names the target: the sibling is
/// gone by then.
Result<> replace_in(const Descriptor& dir, const Path& target, std::string_view data,
                    unsigned mode) {
  // Only bare names are passed, both resolved against the open directory; the full target serves
  // the error message alone.
  const auto replaced = replace_beneath(dir, target.filename().native(),
                                        tmp_sibling(target).filename().native(), data, mode);
  if (!replaced) return io_error(target, replaced.error());
  return {};
}

Path config_dir(const Path& zonepath) {
  return zonepath / "config";
}

Path etc_dir(const Path& zonepath) {
  return zonepath / "root" / "etc";
}

/// The three steps of every file below a zone path.
Result<> write_zone_file(const Path& zonepath, const Path& target, std::string_view data,
                         unsigned mode) {
  TRY(assert_no_symlink_escape(zonepath, target));
  TRY(mkdir_beneath(zonepath, target.parent_path()));
  return write_beneath(zonepath, target, data, mode);
}

// Leaves out the link test and the making of root/etc, which write_zone_netfiles does once before
// its first call. Used elsewhere, it needs the same two steps before it.
Result<> write_etc_file(const Path& zonepath, std::string_view name, std::string_view data) {
  return write_beneath(zonepath, etc_dir(zonepath) / name, data, WORLD_READABLE);
}

}  // namespace

// The sibling shares the target's directory because a rename can't cross file systems. The process
// id keeps two processes from using one sibling; within a process, two writers of the same target
// would still share it.
Path tmp_sibling(const Path& target) {
  return target.parent_path() /
         fmt::format("{}.{}.tmp", from_utf8_lossy(target.filename().native()), ::getpid());
}

Result<> write_and_rename(const Path& path, std::string_view data, unsigned mode) {
  // A bare file name has an empty parent, which can't be opened, so the current directory is named
  // outright.
  const Path parent = path.has_parent_path() ? path.parent_path() : Path(".");
  auto dir = open_file(parent, O_RDONLY | O_DIRECTORY);
  if (!dir) return io_error(tmp_sibling(path), dir.error());
  return replace_in(*dir, path, data, mode);
}

Result<> write_beneath(const Path& zonepath, const Path& target, std::string_view data,
                       unsigned mode) {
  const Path relative = TRY(relative_to_zonepath(zonepath, target));
  const auto zone = TRY(open_directory(zonepath));
  // The descriptor is held through both the link test and the replacement, so the two act on the
  // same directory even if its path is changed meanwhile.
  auto dir = open_directory_beneath(zone, relative.parent_path());
  if (!dir) return io_error(target.parent_path(), dir.error());

  // The rename would replace a link rather than write through it; still, a link in the zone's
  // files is planted, and a write refuses it wherever it stands.
  struct stat status{};
  // AT_SYMLINK_NOFOLLOW reports the link itself, not what it points to. A failed call is no error
  // here: a new file has no status yet, and any other trouble is left to the replacement to
  // report.
  if (::fstatat(dir->get(), target.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(status.st_mode)) {
    return invalid_payload(
        "refusing to write through symlinked path component {} (possible image escape)",
        from_utf8_lossy(target.native()));
  }
  return replace_in(*dir, target, data, mode);
}

Result<> mkdir_p(const Path& path) {
  if (auto made = make_directories(path); !made) return io_error(path, made.error());
  return {};
}

Result<> mkdir_beneath(const Path& zonepath, const Path& dir) {
  const Path relative = TRY(relative_to_zonepath(zonepath, dir));
  const auto zone = TRY(open_directory(zonepath));
  if (auto made = make_directories_beneath(zone, relative); !made) {
    return io_error(dir, made.error());
  }
  return {};
}

Result<> assert_no_symlink_escape(const Path& zonepath, const Path& path) {
  const Path relative = TRY(relative_to_zonepath(zonepath, path));
  // For root/etc under /zones/a the probe is /zones/a/root, then /zones/a/root/etc, so the message
  // names the first component that is a link. The test goes by path, and so stands beside the
  // descriptor walks of the writers and does not replace them.
  Path probe = zonepath;
  for (const Path& component : relative) {
    probe /= component;
    struct stat status{};
    if (::lstat(probe.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      return invalid_payload(
          "refusing to write through symlinked path component {} (possible image escape)",
          from_utf8_lossy(probe.native()));
    }
  }
  return {};
}

Result<std::string> read_metadata_file(const Path& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. O_NOFOLLOW covers
  // the last component only; update_customer_metadata tests the ones before it first.
  auto file = open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!file) return io_error(path, file.error());
  struct stat status{};
  // The status comes from the descriptor, so the file tested is the very one that is read.
  if (::fstat(file->get(), &status) != 0) return io_error(path, last_os_error());
  if (!S_ISREG(status.st_mode)) {
    return invalid_payload("{} is not a regular file", from_utf8_lossy(path.native()));
  }

  std::string bytes;
  char buffer[65536];
  while (bytes.size() <= METADATA_FILE_LIMIT) {
    // One byte beyond the limit is asked for, to tell a full file from one too large. After
    // exactly 8388608 bytes the loop runs once more with a wanted count of 1: end of file returns
    // the bytes, while one more byte ends the loop and the file is refused.
    const size_t wanted = std::min(sizeof buffer, METADATA_FILE_LIMIT + 1 - bytes.size());
    const auto count = read_some(file->get(), buffer, wanted);
    if (!count) return io_error(path, count.error());
    if (*count == 0) return bytes;
    bytes.append(buffer, *count);
  }
  return invalid_payload("{} is larger than {} bytes", from_utf8_lossy(path.native()),
                         METADATA_FILE_LIMIT);
}

Result<std::string> read_beneath(const Path& zonepath, const Path& relative, size_t limit) {
  const Path path = zonepath / relative;
  auto dir = open_file(zonepath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!dir) return io_error(zonepath, dir.error());
  auto file = open_beneath(*dir, relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (!file) return io_error(path, file.error());
  struct stat status{};
  if (::fstat(file->get(), &status) != 0) return io_error(path, last_os_error());
  if (!S_ISREG(status.st_mode)) {
    return invalid_payload("{} is not a regular file", from_utf8_lossy(path.native()));
  }
  auto bytes = read_all(file->get(), limit);
  if (!bytes) return io_error(path, bytes.error());
  return bytes;
}

std::string to_pretty(const record::Value& value) {
  return record::to_json_pretty(value);
}

std::string to_pretty(const JsonMap& map) {
  return record::to_json_pretty(map);
}

std::string to_pretty(const MetadataFile& file) {
  return record::to_json_pretty(file);
}

Result<> recreate_dir(const Path& dir) {
  std::error_code question;
  // symlink_status does not follow a link, so a dangling one counts as present and is removed as a
  // link. If the status can't be had, the directory counts as absent and mkdir_p meets the
  // trouble.
  if (std::filesystem::exists(std::filesystem::symlink_status(dir, question))) {
    std::error_code removal;
    std::filesystem::remove_all(dir, removal);
    if (removal) return io_error(dir, Error::of(OsError{removal.value()}));
  }
  return mkdir_p(dir);
}

Result<> write_create_config(const Path& zonepath, const JsonMap& customer_metadata,
                             const JsonMap& internal_metadata, const JsonMap& tags,
                             const JsonMap& routes) {
  const Path dir = config_dir(zonepath);
  // Must precede recreate_dir, which removes by path and has no link test of its own. Everything
  // in the old config directory goes, not just the three files written below.
  TRY(assert_no_symlink_escape(zonepath, dir));
  TRY(recreate_dir(dir));
  const MetadataFile metadata{.internal_metadata = internal_metadata,
                              .customer_metadata = customer_metadata};
  TRY(write_beneath(zonepath, dir / "metadata.json", to_pretty(metadata), OWNER_ONLY));
  TRY(write_config_map(zonepath, dir / "tags.json", tags));
  return write_config_map(zonepath, dir / "routes.json", routes);
}

Result<> write_config_map(const Path& zonepath, const Path& path, const JsonMap& map) {
  return write_beneath(zonepath, path, map.empty() ? "{}\n" : to_pretty(map), OWNER_ONLY);
}

Result<> write_zone_netfiles(const Path& zonepath, const std::vector<NicSpec>& nics,
                             std::string_view hostname) {
  TRY(assert_no_symlink_escape(zonepath, etc_dir(zonepath)));
  TRY(mkdir_beneath(zonepath, etc_dir(zonepath)));

  // Set by the first primary NIC even if it has neither gateways nor DHCP, so a later NIC also
  // marked primary never adds a defaultrouter or dhcp file.
  bool primary_handled = false;
  for (const NicSpec& nic : nics) {
    std::string statics;
    bool dhcp = false;
    bool addrconf = false;
    for (const NicAddr& addr : nic.addrs) {
      switch (addr.kind) {
        case NicAddr::Kind::Net:
          statics += addr.as_string() + " up\n";
          break;
        case NicAddr::Kind::Dhcp:
          dhcp = true;
          break;
        case NicAddr::Kind::Addrconf:
          addrconf = true;
          break;
      }
    }
    // A NIC with no static address gets no hostname file; several static addresses share one file,
    // a line each, in the order of the specification.
    if (!statics.empty()) {
      TRY(write_etc_file(zonepath, fmt::format("hostname.{}", nic.interface), statics));
    }
    if (addrconf) TRY(write_etc_file(zonepath, fmt::format("addrconf.{}", nic.interface), ""));
    if (nic.primary && !primary_handled) {
      primary_handled = true;
      if (!nic.gateways.empty()) {
        TRY(write_etc_file(zonepath, "defaultrouter",
                           fmt::format("{}\n", join(nic.gateways, "\n"))));
      }
      if (dhcp) TRY(write_etc_file(zonepath, fmt::format("dhcp.{}", nic.interface), ""));
    }
  }
  return write_nodename(zonepath, hostname);
}

Result<> write_nodename(const Path& zonepath, std::string_view hostname) {
  return write_zone_file(zonepath, etc_dir(zonepath) / "nodename", fmt::format("{}\n", hostname),
                         WORLD_READABLE);
}

Result<> write_provisioning_marker(const Path& zonepath) {
  return write_zone_file(zonepath, zonepath / "root/var/svc/provisioning", "", WORLD_READABLE);
}

Result<> update_customer_metadata(const Path& zonepath, const JsonMap& updates) {
  const Path path = config_dir(zonepath) / "metadata.json";
  const std::string shown = from_utf8_lossy(path.native());
  TRY(assert_no_symlink_escape(zonepath, path));
  const std::string bytes = TRY(read_metadata_file(path));

  auto document = record::from_json(bytes);
  if (!document) return invalid_payload("parse {}: {}", shown, document.error().message());
  JsonMap* top = document->as_object();
  if (!top) return invalid_payload("{} is not a JSON object", shown);
  // The pointers lead into the parsed document, so setting members below edits it in place and the
  // rest is written back with it. A missing customer_metadata is added as an empty object; one of
  // another type is refused before anything is written.
  record::Value* customer = top->find("customer_metadata");
  if (!customer) customer = &top->set("customer_metadata", JsonMap{});
  JsonMap* members = customer->as_object();
  if (!members) return invalid_payload("{}: customer_metadata is not a JSON object", shown);
  for (const auto& [key, value] : updates) members->set(key, value);

  // The mode is given again because the replacement is a new file. The zone's lock must span the
  // read above and this write, or two updates could start from the same text and the later would
  // drop the earlier's keys.
  return write_beneath(zonepath, path, to_pretty(*document), OWNER_ONLY);
}

}  // namespace corvel::quarn
