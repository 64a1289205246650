// One UDP request and its reply, over a bounded series of tries: the same datagram is sent once for
// each wait, and the first datagram back from the server ends the exchange. A late answer to an
// earlier try is as good as one to the last. Nothing is reported but the reply or its absence.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"

namespace corvel::dns_wire {

inline constexpr uint16_t DNS_PORT = 53;
inline constexpr uint16_t NTP_PORT = 123;

struct Endpoint {
  Ipv4Addr address;
  uint16_t port = 0;
};

using Reply = std::vector<uint8_t>;

/// Waits at most `wait` until the socket `fd` has something to read; false when the wait ran out.
/// The system's `poll` unless a test steers the waiting.
using Waiter = std::function<bool(int fd, Duration wait)>;
bool poll_readable(int fd, Duration wait);

/// At most 1500 bytes; none when the socket cannot be set up, a send fails, or every wait ends
/// without a datagram. Only the server's datagrams are received.
std::optional<Reply> exchange(const Endpoint& server, std::span<const uint8_t> request,
                              std::span<const Duration> waits,
                              const Waiter& waiter = poll_readable);

/// One question under a fresh random id; the whole reply, when it answers that question without
/// an error. A reply that does not ends the lookup, whatever waits remain.
std::optional<Reply> dns_lookup(const Endpoint& server, std::string_view name, uint16_t type,
                                std::span<const Duration> waits,
                                const Waiter& waiter = poll_readable);

}  // namespace corvel::dns_wire
