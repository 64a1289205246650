/*
 * Sends a datagram to one server and takes what comes back, trying once per given wait. dns_lookup
 * builds the query, hands it to exchange and checks the reply; exchange owns the socket and calls
 * the waiter between send and receive.
 */
#include "dns-wire/exchange.hpp"

#include <chrono>
#include <random>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dns-wire/dns.hpp"
#include "dns-wire/socket.hpp"

namespace corvel::dns_wire {
namespace {

constexpr size_t LARGEST_REPLY = 1500;

sockaddr_in socket_address(Ipv4Addr address, uint16_t port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  out.sin_addr.s_addr = htonl(address.bits);
  return out;
}

}  // namespace

bool poll_readable(int fd, Duration wait) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + wait;
  for (;;) {
    // Rounded up, so a zero wait, by now a fraction of a millisecond overdue, still becomes 0 and
    // polls once. After an interrupted poll the loop comes back here and waits only for the time
    // left.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() < 0) return false;
    pollfd one{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&one, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the receive that follows reports it
  }
}

std::optional<Reply> exchange(const Endpoint& server, std::span<const uint8_t> request,
                              std::span<const Duration> waits, const Waiter& waiter) {
  const UdpSocket socket(AF_INET);
  if (socket.fd() < 0) return std::nullopt;
  const sockaddr_in any = socket_address(Ipv4Addr{0}, 0);
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
    return std::nullopt;
  const sockaddr_in peer = socket_address(server.address, server.port);
  // Connecting makes the system drop datagrams from other senders and report a refused port as an
  // error on this socket.
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
    return std::nullopt;

  Reply buffer(LARGEST_REPLY);
  for (const Duration wait : waits) {
    if (::send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
      return std::nullopt;
    if (!waiter(socket.fd(), wait)) continue;
    const ssize_t received = ::recv(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    // A refused port ends up here: the rest of this wait is given up and the next try goes out at
    // once.
    if (received < 0) continue;
    buffer.resize(static_cast<size_t>(received));
    return buffer;
  }
  return std::nullopt;
}

std::optional<Reply> dns_lookup(const Endpoint& server, std::string_view name, uint16_t type,
                                std::span<const Duration> waits, const Waiter& waiter) {
  static thread_local std::mt19937 random{std::random_device{}()};
  const auto id = static_cast<uint16_t>(random());
  // The id is drawn once, and exchange resends the same bytes, so a reply to an earlier try passes
  // the id check too.
  auto reply = exchange(server, dns_query(id, name, type), waits, waiter);
  if (!reply || !dns_answered(*reply, id)) return std::nullopt;
  return reply;
}

}  // namespace corvel::dns_wire
