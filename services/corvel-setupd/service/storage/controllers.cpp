/*
 * Finds, in printed device tree text, whether a storage controller sits in a mode that hides its
 * disks, and words the finding for a machine that shows none. The scan gathers the codes of one
 * node at a time and judges a node when the next header or the end of the text closes it.
 */
#include "corvel-setupd/service/storage/controllers.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "corvel-base/text.hpp"
#include "corvel-config-core/codes.hpp"

namespace corvel::setupd::controllers {
namespace {

constexpr uint32_t INTEL = 0x8086;
constexpr std::array<uint32_t, 9> VMD_DEVICES = {0x201D, 0x28C0, 0x467F, 0x4C3D, 0x7D0B,
                                                 0x9A0B, 0xA77F, 0xAD0B, 0xB06F};

// A property that is missing or not readable as hexadecimal stays empty, and an empty vendor never
// equals INTEL, so such a node is passed over.
struct Node {
  std::optional<uint32_t> class_code, vendor, device;
};

/// Hexadecimal without "0x": an optional "+", at least one digit, at most 32 bits.
std::optional<uint32_t> hex_value_of(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !all_bytes(text, is_hex_digit)) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    value = value * 16 + static_cast<uint64_t>(hex_value(c));
    // Checking after each digit keeps the 64-bit sum from overflowing: 1FFFFFFFF is refused at its
    // ninth digit, while leading zeros cost nothing.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// A listed device id overrides a RAID answer from an earlier node, and a later RAID node cannot
// replace it. The shift drops the lowest byte of the class code, so 0x010400 becomes 0x0104 and
// matches.
void judge(const Node& node, std::optional<std::string>& mode) {
  if (node.vendor != INTEL) return;
  if (node.device && std::ranges::find(VMD_DEVICES, *node.device) != VMD_DEVICES.end()) {
    mode = "Intel VMD";
  } else if (node.class_code && (*node.class_code >> 8) == 0x0104 && !mode) {
    mode = "RAID";
  }
}

}  // namespace

std::optional<std::string> hiding_mode(std::string_view prtconf) {
  std::optional<std::string> mode;
  Node node;
  for (std::string_view line : lines(prtconf)) {
    line = trim(line);
    if (line.starts_with("Node 0x")) {
      // At the first header the node is normally still empty, and judging it changes nothing.
      judge(node, mode);
      node = {};
      continue;
    }
    const auto halves = split_once(line, ":");
    if (!halves) continue;
    const auto value = hex_value_of(trim(halves->second));
    if (halves->first == "class-code") node.class_code = value;
    if (halves->first == "vendor-id") node.vendor = value;
    if (halves->first == "device-id") node.device = value;
  }
  // No header follows the last node, so it has to be judged here.
  judge(node, mode);
  return mode;
}

std::optional<config::Finding> no_disks(const config::Facts& facts,
                                        const std::optional<std::string>& mode) {
  if (facts.pool || !facts.disks.empty()) return std::nullopt;
  std::string message =
      mode ? fmt::format(
                 "This machine shows no disks. Its storage controller is in {} mode, which hides "
                 "the disks from this system. In the firmware setup, change the storage mode from "
                 "RAID On or VMD to AHCI or NVMe, then start the installer again.",
                 *mode)
           : std::string(
                 "This machine shows no disks. If it has disks, check the firmware setup: a "
                 "storage mode of RAID On or Intel VMD hides them. Change it to AHCI or NVMe, then "
                 "start the installer again.");
  return config::Finding{.code = std::string(config::codes::INSTALLER_NO_DISKS.name),
                         .severity = config::Severity::Error,
                         .path = "/nodes/0/storage",
                         .message = std::move(message)};
}

}  // namespace corvel::setupd::controllers
