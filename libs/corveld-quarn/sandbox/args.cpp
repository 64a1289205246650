/*
 * Builds, reads back and rewrites the VMM's argument words. A new zone's words come from its spec,
 * those of an existing zone from the text of its file, and both go through `checked`, which holds
 * the limits. Switching a zone to restore strips any earlier restore first and checks the longer
 * list again.
 */
#include "corveld-quarn/sandbox/args.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "corvel-base/text.hpp"
#include "corvel-base/unicode.hpp"
#include "corvel-record/json.hpp"
#include "corveld-quarn/sandbox/error.hpp"
#include "corveld-quarn/sandbox/layout.hpp"
#include "corveld-quarn/zonecfg/script.hpp"

namespace corvel::quarn::sandbox {
namespace {

using E = SandboxZonecfgError;

// Takes the word after it as its operand, so `fresh` removes the two together.
constexpr std::string_view RESTORE = "--restore";
constexpr std::string_view DISPLAY = "--display";
constexpr unsigned VSOCK_SLOT = 17;
// Vsock reserves the addresses 0 to 2, the last for the host, so 3 is the lowest a guest can have.
constexpr unsigned GUEST_CID = 3;
constexpr unsigned RANDOM_SLOT = 18;
constexpr std::string_view RDP_USER = "sandbox";

// Vertical tab is not in this set: `parse` leaves it inside a word, which `word_is_valid` then
// refuses as a control character.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Only a leading "@" names a file, so "a@b" passes.
bool word_is_valid(std::string_view word) {
  if (word.empty() || word.starts_with('@')) return false;
  while (!word.empty()) {
    const char32_t c = pop_char(word);
    if (is_control(c) || is_whitespace(c)) return false;
  }
  return true;
}

/// The word as a refusal shows it: its first 64 characters, controls as "?".
std::string shown_word(std::string_view word) {
  std::string_view rest = first_chars(word, 64);
  std::string shown;
  while (!rest.empty()) {
    const char32_t c = pop_char(rest);
    append_utf8(shown, is_control(c) ? U'?' : c);
  }
  return shown;
}

}  // namespace

// Base64 turns 3 bytes into 4 characters: 1500 bytes of JSON give 2000, and 2013 with the 13 of
// the prefix, while 1530 bytes give 2053 and are over the limit of 2047.
Result<std::string> kernel_cmdline(const SandboxZoneSpec& spec) {
  return "sandbox_spec=" + base64_standard(record::to_json(spec.guest_boot_spec()));
}

Result<VmmArgs> VmmArgs::for_spec(const SandboxZoneSpec& spec) {
  std::string cmdline = TRY(kernel_cmdline(spec));
  if (std::ranges::any_of(cmdline, is_ascii_space)) {
    return sandbox_error(E::KernelCmdlineWhitespace{std::move(cmdline)});
  }
  // The guest would keep only the beginning of a longer line and lose the end of the base64.
  if (cmdline.size() > MAX_KERNEL_CMDLINE_BYTES) {
    return sandbox_error(E::KernelCmdlineTooLong{cmdline.size(), MAX_KERNEL_CMDLINE_BYTES});
  }
  std::vector<std::string> words = {
      "--kernel",  runtime_zone_path(GUEST_KERNEL),
      "--initrd",  runtime_zone_path(GUEST_INITRD),
      "--cmdline", std::move(cmdline),
      "-s",        fmt::format("{},virtio-vsock,{},cid={}", VSOCK_SLOT, VSOCK_SOCKET, GUEST_CID),
      "-s",        fmt::format("{},virtio-rnd", RANDOM_SLOT),
      "-S",        "--no-track-dirty",
  };
  if (spec.display) {
    const auto [width, height] = *spec.display;
    words.emplace_back(DISPLAY);
    // Both ends of each range are allowed, so 640x480 and 3840x2160 pass and a width of 639 fails.
    if (width < MIN_DISPLAY_WIDTH || width > MAX_DISPLAY_WIDTH || height < MIN_DISPLAY_HEIGHT ||
        height > MAX_DISPLAY_HEIGHT) {
      return sandbox_error(E::DisplayOutOfRange{width, height, MIN_DISPLAY_WIDTH,
                                                MIN_DISPLAY_HEIGHT, MAX_DISPLAY_WIDTH,
                                                MAX_DISPLAY_HEIGHT});
    }
    words.push_back(
        fmt::format("{}x{},rdp=unix:{},rdp-cert={},rdp-key={},rdp-user={},rdp-password-file={}",
                    width, height, RDP_SOCKET, RDP_CERT, RDP_KEY, RDP_USER, RDP_PASSWORD));
  }
  return checked(std::move(words));
}

Result<VmmArgs> VmmArgs::checked(std::vector<std::string> words) {
  if (words.size() > MAX_ARGS_WORDS) {
    return sandbox_error(E::ArgsFileTooManyWords{words.size(), MAX_ARGS_WORDS});
  }
  for (const std::string& word : words) {
    if (!word_is_valid(word)) return sandbox_error(E::ArgsWordInvalid{shown_word(word)});
  }
  VmmArgs args{std::move(words)};
  // Rendering adds one byte for each word, a blank or the last line feed: 12 words of 500 bytes in
  // all make 512.
  if (const size_t length = args.render().size(); length > MAX_ARGS_FILE_BYTES) {
    return sandbox_error(E::ArgsFileTooLarge{length, MAX_ARGS_FILE_BYTES});
  }
  return args;
}

// An empty text gives no words and is accepted. A text of exactly 4096 bytes without a final line
// feed can still fail in `checked`, since rendering adds that byte.
Result<VmmArgs> VmmArgs::parse(std::string_view text) {
  if (text.size() > MAX_ARGS_FILE_BYTES) {
    return sandbox_error(E::ArgsFileTooLarge{text.size(), MAX_ARGS_FILE_BYTES});
  }
  std::vector<std::string> words;
  // Each round drops leading white space and takes one word, so the text always shrinks; trailing
  // white space yields no word.
  while (!text.empty()) {
    const auto start = std::ranges::find_if_not(text, is_ascii_space);
    const auto end = std::find_if(start, text.end(), is_ascii_space);
    if (start != end) words.emplace_back(start, end);
    text = std::string_view(end, text.end());
  }
  return checked(std::move(words));
}

std::string VmmArgs::render() const {
  return join(words, " ") + "\n";
}

bool VmmArgs::restores() const {
  return std::ranges::find(words, RESTORE) != words.end();
}

// "a --restore /snap b" becomes "a b"; a "--restore" at the very end is dropped alone. Taking
// words out cannot break a limit, so no new check is needed.
VmmArgs VmmArgs::fresh() const {
  VmmArgs args;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == RESTORE) {
      ++i;
    } else {
      args.words.push_back(words[i]);
    }
  }
  return args;
}

Result<VmmArgs> VmmArgs::restoring() const {
  if (std::ranges::find(words, DISPLAY) != words.end()) {
    return sandbox_error(E::DesktopNoMemoryRestore{});
  }
  auto args = fresh();
  args.words.emplace_back(RESTORE);
  args.words.emplace_back(SNAPSHOT_MOUNT);
  // The two added words may cross a limit: 62 other words still fit, 63 do not.
  return checked(std::move(args.words));
}

}  // namespace corvel::quarn::sandbox
