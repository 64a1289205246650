/*
 * Runs query_udp against real UDP sockets on loopback. A Responder binds a port, receives one
 * query on its own thread and sends back the datagrams that the test derives from it, some of them
 * from a second socket. The order is fixed: construct, check bound(), call answer(), and only then
 * query. The tests cover which datagrams count as the reply, both address families, and what the
 * error says when no usable reply comes.
 */
#include "dns-wire/query.hpp"

#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvel::dns_wire {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

/// A server socket on loopback that answers the one query it receives as the test says. An IPv6
/// one is on `::1`, or, on a machine whose loopback has no IPv6 address, on `::ffff:127.0.0.1`:
/// IPv4's loopback as an IPv6 socket reaches it.
class Responder {
 public:
  explicit Responder(int family) : family_(family), fd_(::socket(family, SOCK_DGRAM, 0)) {
    if (family == AF_INET6) {
      // Binding an IPv6 socket to an IPv4-mapped address needs IPV6_V6ONLY off, and it must be set
      // before the bind.
      const int both = 0;
      ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &both, sizeof both);
      bound_ = bind_to(in6addr_loopback);
      if (!bound_) {
        in6_addr mapped{};
        ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped);
        // The same mapped address as a number, so that address() gives what the socket is really
        // bound to and not ::1.
        loopback6_ = (uint128{0xFFFF} << 32) | 0x7F000001;
        bound_ = bind_to(mapped);
      }
    } else {
      sockaddr_in in{};
      in.sin_family = AF_INET;
      in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
    }
    // Every bind here leaves the port at 0, so the system picks a free one, and it has to be read
    // back for address().
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                     : reinterpret_cast<sockaddr_in&>(address).sin_port);
  }
  ~Responder() {
    // The thread still uses the descriptor, so it is joined before the close. The join waits in
    // recvfrom until a query comes, so a test that calls answer() must also send one.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }

  bool bound() const { return bound_; }
  SocketAddress address() const {
    return {family_ == AF_INET6 ? IpAddr(Ipv6Addr{loopback6_}) : IpAddr(Ipv4Addr{0x7F000001}),
            port_};
  }

  /// Answers the query with what `reply` makes of it, sent from this socket or, where it says
  /// so, from another.
  void answer(std::function<std::vector<std::pair<bool, Bytes>>(const Bytes& query)> reply) {
    thread_ = std::thread([this, reply] {
      Bytes query(512);
      sockaddr_storage client{};
      socklen_t length = sizeof client;
      const auto got = ::recvfrom(fd_, query.data(), query.size(), 0,
                                  reinterpret_cast<sockaddr*>(&client), &length);
      if (got <= 0) return;
      query.resize(static_cast<size_t>(got));
      for (const auto& [from_elsewhere, datagram] : reply(query)) {
        // Never bound, so the system gives it a port of its own on sending, and the client sees a
        // sender other than the one it asked.
        const int stranger = ::socket(family_, SOCK_DGRAM, 0);
        ::sendto(from_elsewhere ? stranger : fd_, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<sockaddr*>(&client), length);
        ::close(stranger);
      }
    });
  }

 private:
  bool bind_to(const in6_addr& loopback) {
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = loopback;
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&in6), sizeof in6) == 0;
  }

  int family_;
  int fd_;
  uint128 loopback6_ = 1;  ///< `::1`
  bool bound_ = false;
  uint16_t port_ = 0;
  std::thread thread_;
};

/// The reply to `query`: its header turned into a response with `rcode`, its question, no record.
Bytes reply_to(const Bytes& query, int rcode = 0) {
  Bytes reply = query;
  reply[2] |= 0x80;
  reply[3] = static_cast<uint8_t>(rcode);
  return reply;
}

const Name DOMAIN = *Name::parse("dc.example.");

TEST(QueryUdp, TakesOnlyTheServersOwnReplyToItsId) {
  Responder server(AF_INET);
  ASSERT_TRUE(server.bound());
  // Three datagrams must be passed over before the last one counts: one from a stranger, one with
  // another id and one too short for a header. Only the last has code 3, so the NXDOMAIN below
  // shows which was taken.
  server.answer([](const Bytes& query) {
    Bytes other_id = reply_to(query);
    other_id[1] ^= 0xFF;
    Bytes nxdomain = reply_to(query, 3);
    nxdomain.resize(6000, 0);  // only the first 4,096 bytes are read, the message ends before
    return std::vector<std::pair<bool, Bytes>>{
        {true, reply_to(query, 2)}, {false, other_id}, {false, Bytes{0x12}}, {false, nxdomain}};
  });
  const auto reply = query_udp(server.address(), DOMAIN, TYPE_SOA, false);
  ASSERT_TRUE(reply) << reply.error().joined();
  EXPECT_EQ(reply->header.rcode.to_string(), "NXDOMAIN");
  EXPECT_FALSE(reply->header.recursion_desired);
  ASSERT_EQ(reply->questions.size(), 1u);
  EXPECT_EQ(reply->questions[0].name, DOMAIN);
  EXPECT_EQ(reply->questions[0].type, TYPE_SOA);
}

TEST(QueryUdp, AsksAnIpv6ServerFromAnIpv6Socket) {
  Responder server(AF_INET6);
  ASSERT_TRUE(server.bound());
  server.answer([](const Bytes& query) {
    return std::vector<std::pair<bool, Bytes>>{{false, reply_to(query)}};
  });
  const auto reply = query_udp(server.address(), DOMAIN, TYPE_NS, true);
  ASSERT_TRUE(reply) << reply.error().joined();
  EXPECT_TRUE(reply->header.recursion_desired);
  EXPECT_TRUE(reply->header.rcode.is_no_error());
}

TEST(QueryUdp, NamesTheServerWhenNoReplyComesOrTheReplyIsGarbage) {
  Responder silent(AF_INET);
  // answer() is not called, so the query reaches a bound port that nobody reads, and only the 50
  // ms limit ends the wait.
  const auto timed_out = query_udp(silent.address(), DOMAIN, TYPE_SOA, false, 50ms);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().joined(),
            fmt::format("query to 127.0.0.1:{} timed out", silent.address().port));

  Responder garbled(AF_INET);
  garbled.answer([](const Bytes& query) {
    Bytes cut = reply_to(query);
    cut[7] = 1;  // one answer that is not there
    return std::vector<std::pair<bool, Bytes>>{{false, cut}};
  });
  const auto undecodable = query_udp(garbled.address(), DOMAIN, TYPE_SOA, false);
  ASSERT_FALSE(undecodable);
  // The question ends the message at byte 28, just where the owner name of the announced answer
  // would begin.
  EXPECT_TRUE(undecodable.error().message().starts_with("decode response: name at byte"))
      << undecodable.error().message();
}

}  // namespace
}  // namespace corvel::dns_wire
