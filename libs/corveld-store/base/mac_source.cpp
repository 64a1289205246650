/*
 * Formats random bytes as a MAC address, with the first octet fixed.
 */
#include "corveld-store/base/mac_source.hpp"

#include <fmt/format.h>

namespace corvel::store {

std::string generate_mac(const RandomSource& random) {
  auto bytes = random(6);
  bytes.resize(6);
  bytes[0] = 0x02;
  std::string mac;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast a byte from 0x80 up could print as a negative number.
    mac += fmt::format("{}{:02x}", i == 0 ? "" : ":", static_cast<uint8_t>(bytes[i]));
  }
  return mac;
}

}  // namespace corvel::store
