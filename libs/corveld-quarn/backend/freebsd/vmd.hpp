// Pieces of the FreeBSD VM daemon: the runtime record it keeps for each VM, the splitter that cuts
// a VM's output into lines, its JSON log lines, and the errors that the rest of the FreeBSD
// backend shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/error.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/time.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-record/described.hpp"

namespace corvel::quarn::freebsd {

/// The name bhyve and the jail know a VM by: its UUID without hyphens.
std::string vm_name(std::string_view uuid);

/// The zone configuration error that carries `message`.
Error invalid(std::string_view message);

/// The io failure of `path`; the two are one and the same.
Error io(const Path& path, const Error& source);
Error io_at(const Path& path, const Error& source);

/// What the daemon keeps of a running VM.
struct Runtime {
  std::vector<std::string> taps;
  /// The devfs ruleset of the VM's jail.
  std::optional<uint16_t> ruleset;
  CORVEL_DESCRIBED;
};

/// "/var/run/zones/<uuid>.json".
Path runtime_path(const Uuid& vm);

/// Cuts a byte stream into lines of at most 4096 bytes, each ending in its line feed unless it was
/// cut for length. Bytes are passed through as they are.
class LineSplitter {
 public:
  static constexpr size_t MAX_CHUNK = 4096;

  /// The chunks that `bytes` finish; the rest waits for the next call.
  std::vector<std::string> push(std::string_view bytes);
  /// The unfinished rest, if any.
  std::optional<std::string> finish() &&;

 private:
  std::string pending_;
};

/// One JSON log line of the daemon, keys in byte order, ending in a line feed.
std::string log_entry(std::string_view hostname, std::string_view stream, uint8_t level,
                      std::string_view message, Time now = Time::now());

}  // namespace corvel::quarn::freebsd
