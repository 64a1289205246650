/*
 * Puts one DNS question to a server of either address family and returns the decoded reply.
 * query_udp binds a fresh socket, sends the encoded query, then receives until a datagram matches
 * or the deadline passes. RawAddress carries addresses into the socket calls and back, and
 * compares a sender with the server.
 */
#include "dns-wire/query.hpp"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "corvel-base/random.hpp"
#include "dns-wire/exchange.hpp"
#include "dns-wire/socket.hpp"

namespace corvel::dns_wire {
namespace {

/// Either family's socket address, with its length.
struct RawAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  static RawAddress of(const IpAddr& address, uint16_t port) {
    RawAddress raw;
    if (const auto v4 = address.v4()) {
      auto& in = reinterpret_cast<sockaddr_in&>(raw.storage);
      in.sin_family = AF_INET;
      in.sin_port = htons(port);
      in.sin_addr.s_addr = htonl(v4->bits);
      raw.length = sizeof in;
    } else {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(raw.storage);
      in6.sin6_family = AF_INET6;
      in6.sin6_port = htons(port);
      // The address is written from its highest byte down: i = 0 shifts by 120 bits, i = 15 by
      // none.
      const uint128 bits = address.bits();
      for (int i = 0; i < 16; ++i)
        in6.sin6_addr.s6_addr[i] = static_cast<uint8_t>(bits >> (8 * (15 - i)));
      raw.length = sizeof in6;
    }
    return raw;
  }

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  int family() const { return storage.ss_family; }

  // The families are compared first, because the casts below read the storage as one or the other.
  bool same_peer(const RawAddress& other) const {
    if (family() != other.family()) return false;
    if (family() == AF_INET) {
      const auto& a = reinterpret_cast<const sockaddr_in&>(storage);
      const auto& b = reinterpret_cast<const sockaddr_in&>(other.storage);
      return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
    }
    const auto& a = reinterpret_cast<const sockaddr_in6&>(storage);
    const auto& b = reinterpret_cast<const sockaddr_in6&>(other.storage);
    return a.sin6_port == b.sin6_port &&
           std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
  }
};

}  // namespace

std::string SocketAddress::to_string() const {
  if (address.is_v6()) return fmt::format("[{}]:{}", address.to_string(), port);
  return fmt::format("{}:{}", address.to_string(), port);
}

Result<Message> query_udp(const SocketAddress& server, const Name& name, uint16_t type,
                          bool recursion_desired, Duration wait) {
  const RawAddress peer = RawAddress::of(server.address, server.port);
  const IpAddr unspecified = server.address.is_v6() ? IpAddr(Ipv6Addr{}) : IpAddr(Ipv4Addr{});
  // Port 0 lets the system choose a free one. The socket is never connected, so datagrams from
  // other senders can arrive too and the loop below has to sort them.
  const RawAddress any = RawAddress::of(unspecified, 0);
  const UdpSocket socket(peer.family());
  if (socket.fd() < 0) return last_os_error().context("bind query socket");
  if (::bind(socket.fd(), any.get(), any.length) != 0)
    return last_os_error().context("bind query socket");

  const auto drawn = random_bytes(2);
  // Each byte is made unsigned before it is widened, so 0x12 and 0xF3 give 0x12F3.
  const auto id =
      static_cast<uint16_t>(static_cast<uint8_t>(drawn[0]) << 8 | static_cast<uint8_t>(drawn[1]));
  const auto query = TRY(encode_query(id, name, type, recursion_desired).context("encode query"));
  if (::sendto(socket.fd(), query.data(), query.size(), MSG_NOSIGNAL, peer.get(), peer.length) !=
      static_cast<ssize_t>(query.size()))
    return last_os_error().context("send query");

  using std::chrono::steady_clock;
  // One deadline for the whole loop, so stray datagrams do not prolong the wait.
  const auto deadline = steady_clock::now() + wait;
  std::vector<uint8_t> buffer(QUERY_RECEIVE_BUFFER);
  for (;;) {
    const auto left = deadline - steady_clock::now();
    if (left <= Duration::zero() || !poll_readable(socket.fd(), left))
      return fail("query to {} timed out", server.to_string());
    std::fill(buffer.begin(), buffer.end(), 0);
    RawAddress from;
    // recvfrom takes this as the room available and overwrites it with the size used, so it is set
    // anew for each datagram.
    from.length = sizeof from.storage;
    const ssize_t received = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from.storage), &from.length);
    if (received < 0) {
      // A socket reported readable may still have nothing to give; the wait then goes on with the
      // time left.
      if (errno == EAGAIN || errno == EINTR) continue;
      return last_os_error().context("receive response");
    }
    const auto datagram = std::span(buffer).first(static_cast<size_t>(received));
    // Anything else that reaches the port is somebody else's, or a forgery.
    if (!from.same_peer(peer) || datagram.size() < 2 || (datagram[0] << 8 | datagram[1]) != id)
      continue;
    auto message = decode_message(datagram);
    // A datagram that matched but cannot be decoded ends the query; no later one is awaited.
    if (!message) return fail("decode response: {}", message.error().message());
    return message;
  }
}

}  // namespace corvel::dns_wire
