/*
 * Turns a zonepath into the paths that a sandbox zone's set-up uses. Host paths go through
 * in_root, which puts an in-zone path below the zone's "root", while runtime_zone_path gives the
 * name that the zone itself sees. The for_zonepath builders work on names alone and touch no file.
 */
#include "corveld-quarn/sandbox/layout.hpp"

#include <fmt/format.h>

namespace corvel::quarn::sandbox {
namespace {

/// The host path of an in-zone path: always below the zone root, however many slashes lead.
Path in_root(const Path& zonepath, std::string_view zone_path) {
  while (zone_path.starts_with('/')) zone_path.remove_prefix(1);
  // With the zonepath "/tank/z", "/vmm/args" becomes "/tank/z/root/vmm/args".
  return zonepath / "root" / zone_path;
}

}  // namespace

std::string runtime_zone_path(std::string_view path) {
  return fmt::format("{}/{}", RUNTIME_MOUNT, path);
}

ZoneRootFiles ZoneRootFiles::for_zonepath(const Path& zonepath) {
  // vmm_path is the one in-zone path here; the other three are host paths.
  return {.bhyve_zone = in_root(zonepath, "bhyve.zone"),
          .vmm_path = runtime_zone_path(VMM_PROGRAM),
          .tmp_dir = in_root(zonepath, "tmp"),
          .vsock = in_root(zonepath, VSOCK_SOCKET)};
}

VmmArgsFiles VmmArgsFiles::for_zonepath(const Path& zonepath) {
  return {.dir = in_root(zonepath, "vmm"), .args = in_root(zonepath, ARGS_FILE)};
}

DesktopFiles DesktopFiles::for_zonepath(const Path& zonepath) {
  return {.dir = in_root(zonepath, "rdp"),
          .socket = in_root(zonepath, RDP_SOCKET),
          .cert = in_root(zonepath, RDP_CERT),
          .key = in_root(zonepath, RDP_KEY),
          .password = in_root(zonepath, RDP_PASSWORD)};
}

}  // namespace corvel::quarn::sandbox
