#include "corvel-base/host_gate.hpp"

#include <cstring>

#include <sys/utsname.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "corvel-base/environment.hpp"
#include "corvel-base/file.hpp"

namespace corvel {
namespace {

constexpr std::string_view REFUSAL =
    "refusing host work: this is neither a global zone of the platform nor the stand-in host";

bool on_the_platform() {
  utsname name{};
  return ::uname(&name) == 0 && std::strcmp(name.sysname, "SunOS") == 0;
}

/// The sandbox is recognised by both its root and a token that only its maker knows, so neither a
/// stray variable nor a stray file opens the host.
bool in_the_standin() {
#ifdef __linux__
  struct statfs root{};
  if (::statfs("/", &root) != 0 || root.f_type != TMPFS_MAGIC) return false;
  const auto token = nonempty_env_var("CORVEL_STANDIN");
  if (!token) return false;
  const auto marker = read_file("/.corvel-standin");
  return marker && *marker == *token;
#else
  return false;
#endif
}

}  // namespace

Result<HostGate> open_host() {
  if (on_the_platform() || in_the_standin()) return HostGate();
  return Error::of(NotTheHost{}, std::string(REFUSAL));
}

}  // namespace corvel
