// The files that the engine keeps in a zone's dataset, and the primitives that write them.
//
// A zone path (/zones/UUID) holds the zone's root file system, which comes from an image and is
// not to be trusted: a link planted in it could lead a write to a file of the host. So a file
// below a zone path is written in three steps: `assert_no_symlink_escape` refuses a target when
// any component below the zone path is a link; its directory is made, and the file replaced
// through a temporary sibling, by walks from the zone path that follow no link at all. A link put
// in place between the test and the write therefore makes the write fail, and nothing outside the
// zone path changes.
//
// The configuration documents of config/ hold customer metadata, secrets among it, and are
// owner-only from birth; the files of the zone's root are world-readable whatever the umask.
// Callers hold the zone's lock (`ZoneLock`) while they write a zone's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/file.hpp"
#include "corvel-base/result.hpp"
#include "corvel-record/described.hpp"
#include "corveld-quarn/spec.hpp"

namespace corvel::quarn {

/// The most that `read_metadata_file` takes.
inline constexpr size_t METADATA_FILE_LIMIT = 8 * 1024 * 1024;

/// The target's name, "." and this process's id, ".tmp", beside the target.
Path tmp_sibling(const Path& target);

/// Replaces `path` in one step, by `replace_beneath` through `tmp_sibling(path)`: a stale sibling
/// is removed, a new one created exclusively without following a link, written and synced, then
/// renamed over `path` in the same directory. For the engine's files outside a zone path (the
/// create journal). After a failure `path` is unchanged.
Result<> write_and_rename(const Path& path, std::string_view data, unsigned mode = WORLD_READABLE);

/// `write_and_rename` of a target below `zonepath`, whose directory is reached from the zone path
/// without following any link.
Result<> write_beneath(const Path& zonepath, const Path& target, std::string_view data,
                       unsigned mode);

/// Creates `path` and its missing parents (0777 less the umask).
Result<> mkdir_p(const Path& path);

/// `mkdir_p` of a directory below `zonepath`, following no link on the way.
Result<> mkdir_beneath(const Path& zonepath, const Path& dir);

/// Refuses a target when a component below `zonepath` is a symbolic link, the target itself
/// included; components that do not exist yet pass. Neither the zone path nor its parents are
/// looked at.
Result<> assert_no_symlink_escape(const Path& zonepath, const Path& path);

/// A zone configuration file: a regular file, not a link, of at most `METADATA_FILE_LIMIT` bytes.
Result<std::string> read_metadata_file(const Path& path);

/// A regular file at `relative` beneath `zonepath`, whole up to `limit` bytes; the walk follows no
/// link, so a zone cannot point it at a file of the host. The zone path itself is followed.
Result<std::string> read_beneath(const Path& zonepath, const Path& relative,
                                 size_t limit = METADATA_FILE_LIMIT);

/// `metadata.json` as the engine creates it: internal metadata first.
struct MetadataFile {
  JsonMap internal_metadata;
  JsonMap customer_metadata;
  CORVEL_DESCRIBED;
};

/// Two-space indentation, keys of maps in byte order, no final line feed.
std::string to_pretty(const record::Value& value);
std::string to_pretty(const JsonMap& map);
std::string to_pretty(const MetadataFile& file);

/// config/ made afresh, with `metadata.json`, `tags.json` and `routes.json`.
Result<> write_create_config(const Path& zonepath, const JsonMap& customer_metadata,
                             const JsonMap& internal_metadata, const JsonMap& tags,
                             const JsonMap& routes);

/// "{}\n" for an empty map, else its pretty text; the caller has checked and made the directory.
Result<> write_config_map(const Path& zonepath, const Path& path, const JsonMap& map);

/// Removes `dir` with all it holds, if it is there, and makes it again.
Result<> recreate_dir(const Path& dir);

/// root/etc: "hostname.IF" for static addresses, "addrconf.IF", and for the first primary NIC
/// "defaultrouter" and "dhcp.IF"; then "nodename".
Result<> write_zone_netfiles(const Path& zonepath, const std::vector<NicSpec>& nics,
                             std::string_view hostname);
Result<> write_nodename(const Path& zonepath, std::string_view hostname);

/// The empty root/var/svc/provisioning, whose presence says the zone is still provisioning.
Result<> write_provisioning_marker(const Path& zonepath);

/// Sets each key of `updates` in the customer metadata of config/metadata.json; the rest of the
/// document stays, written back in key order. A failure leaves the file as it was.
Result<> update_customer_metadata(const Path& zonepath, const JsonMap& updates);

}  // namespace corvel::quarn
