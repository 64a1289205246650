// The one error of the sandbox builders. Each case carries what its message shows, and the
// message is all that is ever shown of it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "corvel-base/error.hpp"

namespace corvel::quarn::sandbox {

struct SandboxZonecfgError {
  /// The NIC's addresses and gateways, joined by ",".
  struct NetHasAddress {
    std::string found;
  };
  struct NetWithoutNicTag {};
  struct NetWithoutMtu {};
  struct AttrNameUnderscore {
    std::string name;
  };
  struct AttrValueTooLong {
    std::string name;
    size_t length;
    size_t cap;
  };
  struct KernelCmdlineWhitespace {
    std::string cmdline;
  };
  struct KernelCmdlineTooLong {
    size_t length;
    size_t cap;
  };
  struct ArgsFileTooLarge {
    size_t length;
    size_t cap;
  };
  struct ArgsFileTooManyWords {
    size_t words;
    size_t cap;
  };
  /// The word cut to 64 characters, its control characters shown as "?".
  struct ArgsWordInvalid {
    std::string word;
  };
  struct BuildDiskWithoutRootDisk {};
  struct BuildDiskSizeOutOfRange {
    uint64_t size_mib;
    uint64_t min_mib;
    uint64_t max_mib;
  };
  struct ShapeTooSmall {};
  struct DisplayOutOfRange {
    uint32_t width, height;
    uint32_t min_width, min_height;
    uint32_t max_width, max_height;
  };
  struct BootedEntryAllowsAddress {};
  struct GuestBootSpecSerialize {
    std::string source;
  };
  struct NoArgsFileToRestore {};
  struct AlreadyRestoring {
    std::string restore_from;
  };
  /// The path cut to 128 characters.
  struct RestorePathNotPlain {
    std::string path;
  };
  struct DesktopNoMemoryRestore {};

  std::variant<NetHasAddress, NetWithoutNicTag, NetWithoutMtu, AttrNameUnderscore, AttrValueTooLong,
               KernelCmdlineWhitespace, KernelCmdlineTooLong, ArgsFileTooLarge,
               ArgsFileTooManyWords, ArgsWordInvalid, BuildDiskWithoutRootDisk,
               BuildDiskSizeOutOfRange, ShapeTooSmall, DisplayOutOfRange, BootedEntryAllowsAddress,
               GuestBootSpecSerialize, NoArgsFileToRestore, AlreadyRestoring, RestorePathNotPlain,
               DesktopNoMemoryRestore>
      kind;

  template <class Kind>
  const Kind* get_if() const {
    return std::get_if<Kind>(&kind);
  }

  std::string message() const;
  std::string to_string() const { return message(); }
};

/// An `Error` that carries the refusal and reads as its message.
template <class Kind>
Error sandbox_error(Kind kind) {
  return Error::of(SandboxZonecfgError{std::move(kind)});
}

}  // namespace corvel::quarn::sandbox
