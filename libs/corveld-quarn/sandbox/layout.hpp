// Where things stand inside a sandbox zone. The argument file and the guest name objects by their
// in-zone paths; the host reaches the same objects below the zonepath's "root".
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/file.hpp"

namespace corvel::quarn::sandbox {

/// The read-only runtime bundle, mounted from the host's RUNTIME_HOST_DIR.
inline constexpr std::string_view RUNTIME_MOUNT = "/rt";
inline constexpr std::string_view RUNTIME_HOST_DIR = "/opt/corvel/sandbox-runtime";
inline constexpr std::string_view VMM_PROGRAM = "bin/spindra";
inline constexpr std::string_view GUEST_KERNEL = "vmlinux";
inline constexpr std::string_view GUEST_INITRD = "initrd";
inline constexpr std::string_view ARGS_FILE = "/vmm/args";
inline constexpr std::string_view VSOCK_SOCKET = "/tmp/sandbox.vsock";
inline constexpr std::string_view RDP_SOCKET = "/rdp/rdp.sock";
inline constexpr std::string_view RDP_CERT = "/rdp/cert.pem";
inline constexpr std::string_view RDP_KEY = "/rdp/key.pem";
inline constexpr std::string_view RDP_PASSWORD = "/rdp/password";
/// Where a memory snapshot being restored is mounted.
inline constexpr std::string_view SNAPSHOT_MOUNT = "/snap";

/// "/rt/<path>": a file of the runtime bundle as the zone sees it.
std::string runtime_zone_path(std::string_view path);

/// The host side of the zone root, and the mode and owner its tmp directory (which holds the
/// vsock socket) is to have.
struct ZoneRootFiles {
  Path bhyve_zone;
  std::string vmm_path;  ///< in the zone: /rt/bin/spindra
  Path tmp_dir;
  Path vsock;
  unsigned tmp_mode = 01777;
  unsigned tmp_uid = 8123;
  unsigned tmp_gid = 8123;

  static ZoneRootFiles for_zonepath(const Path& zonepath);
};

struct VmmArgsFiles {
  Path dir;
  Path args;

  static VmmArgsFiles for_zonepath(const Path& zonepath);
};

/// The RDP socket, certificate, key and password of a desktop zone.
struct DesktopFiles {
  Path dir;
  Path socket;
  Path cert;
  Path key;
  Path password;

  static DesktopFiles for_zonepath(const Path& zonepath);
};

}  // namespace corvel::quarn::sandbox
