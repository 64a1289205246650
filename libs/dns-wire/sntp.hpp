// The SNTP request that asks a time server for its time, and the reading of its reply. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace corvel::dns_wire {

/// Version 4, client mode, with `nonce` in the transmit timestamp: a fresh random value for each
/// request, which a reply must echo.
std::array<uint8_t, 48> sntp_request(uint64_t nonce);

/// The server's time in seconds since 1970, from a reply that echoes `nonce`, comes from a
/// synchronised server in server mode and holds a transmit time.
std::optional<double> sntp_time(std::span<const uint8_t> reply, uint64_t nonce);

}  // namespace corvel::dns_wire
