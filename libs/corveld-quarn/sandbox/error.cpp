/*
 * Turns each kind of sandbox configuration error into the sentence an operator reads. The code
 * that refuses a value stores the facts in the error, such as the length found and the limit it
 * broke, and the wording is chosen here by the type held in the variant. Limits are printed from
 * the error itself, so the text follows the constants when they change.
 */
#include "corveld-quarn/sandbox/error.hpp"

#include <fmt/format.h>

#include "corvel-base/unicode.hpp"

namespace corvel::quarn::sandbox {

std::string SandboxZonecfgError::message() const {
  using E = SandboxZonecfgError;
  // The return type is spelled out because some branches give a string literal and others a
  // formatted string, and `std::visit` needs one type from them all.
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // `T` has lost its const and reference, without which none of these comparisons would
        // match.
        if constexpr (std::is_same_v<T, E::NetHasAddress>) {
          return fmt::format("the sandbox net must carry no address or gateway; found {}", e.found);
        } else if constexpr (std::is_same_v<T, E::NetWithoutNicTag>) {
          return "the sandbox net names no host link (nic_tag)";
        } else if constexpr (std::is_same_v<T, E::NetWithoutMtu>) {
          return "the sandbox net names no mtu";
        } else if constexpr (std::is_same_v<T, E::AttrNameUnderscore>) {
          // The name is refused as it stands, not rewritten with dashes, so the caller has to
          // choose another.
          return fmt::format(
              "zonecfg attr name {} holds an underscore; zonecfg refuses it, use a dash",
              quote(e.name));
        } else if constexpr (std::is_same_v<T, E::AttrValueTooLong>) {
          // The value itself is left out and only its size in bytes is given, for it may be long.
          return fmt::format("zonecfg attr {} value is {} bytes; the cap is {}", quote(e.name),
                             e.length, e.cap);
        } else if constexpr (std::is_same_v<T, E::KernelCmdlineWhitespace>) {
          return fmt::format(
              "kernel command line {} holds whitespace; the bhyve brand splits bhyve-extra-opts "
              "on it",
              quote(e.cmdline));
        } else if constexpr (std::is_same_v<T, E::KernelCmdlineTooLong>) {
          // A line of 2053 bytes reads "kernel command line is 2053 bytes; the guest kernel keeps
          // 2047".
          return fmt::format("kernel command line is {} bytes; the guest kernel keeps {}", e.length,
                             e.cap);
        } else if constexpr (std::is_same_v<T, E::ArgsFileTooLarge>) {
          // The length is that of the rendered file when words were checked, and that of the text
          // as read when `parse` refused it before splitting.
          return fmt::format("spindra args file is {} bytes; spindra reads at most {}", e.length,
                             e.cap);
        } else if constexpr (std::is_same_v<T, E::ArgsFileTooManyWords>) {
          return fmt::format("spindra args file holds {} words; spindra takes at most {}", e.words,
                             e.cap);
        } else if constexpr (std::is_same_v<T, E::ArgsWordInvalid>) {
          // One kind stands for three faults. `VmmArgs::checked` has already cut the word to 64
          // characters and replaced its controls, so the message stays short.
          return fmt::format(
              "spindra args word {} is empty, names another @file, or holds a control or space "
              "character",
              quote(e.word));
        } else if constexpr (std::is_same_v<T, E::BuildDiskWithoutRootDisk>) {
          return "a build disk needs a root disk; the builder guest boots from /dev/vda";
        } else if constexpr (std::is_same_v<T, E::BuildDiskSizeOutOfRange>) {
          // Both bounds are themselves allowed sizes.
          return fmt::format("a build disk of {} MiB is out of range; it must be {}..={} MiB",
                             e.size_mib, e.min_mib, e.max_mib);
        } else if constexpr (std::is_same_v<T, E::ShapeTooSmall>) {
          // Given when either number is zero, without saying which.
          return "a sandbox shape needs at least one vCPU and one MiB of memory";
        } else if constexpr (std::is_same_v<T, E::DisplayOutOfRange>) {
          // A request for 4000x2160 reads "display 4000x2160 is outside 640x480 to 3840x2160".
          return fmt::format("display {}x{} is outside {}x{} to {}x{}", e.width, e.height,
                             e.min_width, e.min_height, e.max_width, e.max_height);
        } else if constexpr (std::is_same_v<T, E::BootedEntryAllowsAddress>) {
          return "a booted pool entry must allow no address before its take";
        } else if constexpr (std::is_same_v<T, E::GuestBootSpecSerialize>) {
          return fmt::format("guest boot spec does not serialize: {}", e.source);
        } else if constexpr (std::is_same_v<T, E::NoArgsFileToRestore>) {
          return "the zone has no spindra args file to add --restore to; a zone made before the "
                 "args file has no memory restore";
        } else if constexpr (std::is_same_v<T, E::AlreadyRestoring>) {
          return fmt::format("the zone already restores from {}", e.restore_from);
        } else if constexpr (std::is_same_v<T, E::RestorePathNotPlain>) {
          return fmt::format("{} is not a plain absolute path to restore from", quote(e.path));
        } else {
          // The last branch takes whatever is left, and the assertion makes that exactly one type:
          // a kind added to the variant without its own branch stops the build here instead of
          // borrowing this message.
          static_assert(std::is_same_v<T, E::DesktopNoMemoryRestore>);
          return "a desktop zone has no memory restore: its display devices keep no saved state";
        }
      },
      kind);
}

}  // namespace corvel::quarn::sandbox
