// The argument file of a sandbox zone's VMM: the zone attribute bhyve-extra-opts names it as
// "@/vmm/args", and the runtime reads its options from it. Every `VmmArgs` given out here keeps
// the file's limits: at most 64 words, none empty, none naming another @file, none holding a
// control or white-space character, and at most 4096 bytes rendered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-base/result.hpp"
#include "corveld-quarn/sandbox/spec.hpp"

namespace corvel::quarn::sandbox {

inline constexpr size_t MAX_ARGS_WORDS = 64;
inline constexpr size_t MAX_ARGS_FILE_BYTES = 4096;
inline constexpr size_t MAX_KERNEL_CMDLINE_BYTES = 2047;
inline constexpr uint32_t MIN_DISPLAY_WIDTH = 640;
inline constexpr uint32_t MIN_DISPLAY_HEIGHT = 480;
inline constexpr uint32_t MAX_DISPLAY_WIDTH = 3840;
inline constexpr uint32_t MAX_DISPLAY_HEIGHT = 2160;

/// "sandbox_spec=" and the base64 of the zone's guest boot specification as compact JSON.
Result<std::string> kernel_cmdline(const SandboxZoneSpec& spec);

struct VmmArgs {
  std::vector<std::string> words;

  /// The file of a new zone: kernel, initrd, command line, vsock, random device and, for a
  /// desktop, the display over RDP.
  static Result<VmmArgs> for_spec(const SandboxZoneSpec& spec);
  static Result<VmmArgs> checked(std::vector<std::string> words);
  /// The words of an existing file, cut at ASCII white space.
  static Result<VmmArgs> parse(std::string_view text);

  /// The words joined by blanks, and a line feed.
  std::string render() const;
  /// Whether some word is "--restore".
  bool restores() const;
  /// Without any "--restore" and the word after it.
  VmmArgs fresh() const;
  /// Restoring from /snap, a repeated restore replacing the earlier; refused for a desktop.
  Result<VmmArgs> restoring() const;

  bool operator==(const VmmArgs&) const = default;
};

}  // namespace corvel::quarn::sandbox
