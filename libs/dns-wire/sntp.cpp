/*
 * Builds the 48-byte time request and reads the server's time from the reply; sntp_time needs the
 * same nonce that sntp_request was given.
 */
#include "dns-wire/sntp.hpp"

namespace corvel::dns_wire {
namespace {

/// From 1900-01-01, where the protocol counts from, to 1970-01-01.
constexpr double ERA_OFFSET = 2'208'988'800.0;

uint64_t get(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
  return value;
}

}  // namespace

std::array<uint8_t, 48> sntp_request(uint64_t nonce) {
  std::array<uint8_t, 48> request{};
  request[0] = 0x23;
  for (size_t i = 0; i < 8; ++i) request[40 + i] = static_cast<uint8_t>(nonce >> (56 - 8 * i));
  return request;
}

std::optional<double> sntp_time(std::span<const uint8_t> reply, uint64_t nonce) {
  if (reply.size() < 48) return std::nullopt;
  const bool unsynchronised = reply[0] >= 0xC0;
  const bool server = (reply[0] & 0x07) == 4;
  const bool stratum = reply[1] >= 1 && reply[1] <= 15;
  const uint64_t seconds = get(reply, 40, 4);
  // What the request held at byte 40 comes back at byte 24, while byte 40 of the reply starts the
  // server's own time.
  if (unsynchronised || !server || !stratum || get(reply, 24, 8) != nonce || seconds == 0)
    return std::nullopt;
  // The fraction counts in units of 2^-32 seconds: 0x80000000 adds 0.5.
  const double fraction = static_cast<double>(get(reply, 44, 4)) / 4294967296.0;
  return static_cast<double>(seconds) + fraction - ERA_OFFSET;
}

}  // namespace corvel::dns_wire
