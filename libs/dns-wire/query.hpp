// One DNS question over UDP and its decoded reply: one datagram each way, no retry and no fall-back
// to TCP. Whatever response code the reply carries, it is handed back as it came; the caller
// judges.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "corvel-base/address.hpp"
#include "corvel-base/time.hpp"
#include "dns-wire/exchange.hpp"  // DNS_PORT
#include "dns-wire/message.hpp"

namespace corvel::dns_wire {

inline constexpr std::chrono::seconds QUERY_WAIT{5};
inline constexpr size_t QUERY_RECEIVE_BUFFER = 4096;

struct SocketAddress {
  IpAddr address;
  uint16_t port = 0;
  /// "192.0.2.1:53", "[2001:db8::1]:53".
  std::string to_string() const;
};

/// Asks `server` under a fresh random id, from a socket bound to any address of its family. Only
/// a datagram from the server's address and port that bears the query's id is the reply; it is
/// awaited for `wait` from the send, and at most its first 4,096 bytes are read.
Result<Message> query_udp(const SocketAddress& server, const Name& name, uint16_t type,
                          bool recursion_desired, Duration wait = QUERY_WAIT);

}  // namespace corvel::dns_wire
