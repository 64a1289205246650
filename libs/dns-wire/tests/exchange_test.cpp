/*
 * Tests exchange and dns_lookup over real UDP sockets on loopback, for the most part without
 * waiting in real time. When exchange has sent a datagram and asks to wait, a Steered waiter notes
 * the wait, lets Server read and answer in the same thread, and then polls once. Sends, answers
 * and receives thus come in a fixed order, and the tests can count waits and datagrams.
 */
#include "dns-wire/exchange.hpp"

#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dns-wire/dns.hpp"

namespace corvel::dns_wire {
namespace {

/// A UDP server on loopback that answers each datagram through `answer`, or keeps silent.
class Server {
 public:
  explicit Server(std::function<std::optional<Reply>(const Reply&, int count)> answer = {})
      : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    // Bound to port 0, the socket got a free port from the system; getsockname has just filled in
    // which.
    port_ = ntohs(address.sin_port);
  }
  ~Server() { ::close(fd_); }

  Endpoint endpoint() const { return {*Ipv4Addr::parse("127.0.0.1"), port_}; }

  /// Reads what has arrived, answering as told; the number of datagrams so far.
  int serve() {
    Reply buffer(4096);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    for (;;) {
      const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &length);
      // The receive fails once the queue is empty, which ends the drain; the count goes on across
      // calls.
      if (got < 0) return count_;
      ++count_;
      if (!answer_) continue;
      if (auto reply = answer_(Reply(buffer.begin(), buffer.begin() + got), count_))
        ::sendto(fd_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

 private:
  std::function<std::optional<Reply>(const Reply&, int)> answer_;
  int fd_;
  uint16_t port_;
  int count_ = 0;
};

/// Steers the waits: records each, lets the server answer, then asks the system without waiting.
struct Steered {
  Server& server;
  std::vector<Duration> waited;
  Waiter waiter() {
    // Captures this, so the Steered must outlive the waiter it hands out.
    return [this](int fd, Duration wait) {
      waited.push_back(wait);
      server.serve();
      return poll_readable(fd, Duration::zero());
    };
  }
};

const std::vector<Duration> THREE = {seconds(1), seconds(2), seconds(4)};
const Reply PING = {'p', 'i', 'n', 'g'};

TEST(Exchange, SendsOncePerWaitToASilentServerAndGivesNothing) {
  Server silent;
  Steered steered{silent};
  EXPECT_EQ(exchange(silent.endpoint(), PING, THREE, steered.waiter()), std::nullopt);
  EXPECT_EQ(steered.waited, THREE);
  EXPECT_EQ(silent.serve(), 3);
  // Without waits nothing is sent, so the server's count stays at three.
  EXPECT_EQ(exchange(silent.endpoint(), PING, {}, steered.waiter()), std::nullopt);
  EXPECT_EQ(silent.serve(), 3);
}

TEST(Exchange, TakesTheFirstDatagramEvenWhenItAnswersAnEarlierTry) {
  Server late([](const Reply&, int count) -> std::optional<Reply> {
    if (count < 2) return std::nullopt;
    return Reply(2000, 'x');
  });
  Steered steered{late};
  const auto reply = exchange(late.endpoint(), PING, THREE, steered.waiter());
  ASSERT_TRUE(reply);
  // The 2000 bytes sent are cut to the size of the receive buffer. The first datagram went
  // unanswered, hence two waits below.
  EXPECT_EQ(reply->size(), 1500u);
  EXPECT_EQ(steered.waited.size(), 2u);
}

TEST(Exchange, AnUnreachablePortEndsEachTryAtOnce) {
  std::optional<Endpoint> closed;
  {
    // Its destructor closes the socket at the end of this block, leaving a port where nothing
    // listens.
    Server gone;
    closed = gone.endpoint();
  }
  // With the real poll, a refusal makes the socket ready with an error and the receive fails, so
  // the seven seconds of waits need not pass.
  EXPECT_EQ(exchange(*closed, PING, THREE), std::nullopt);
}

TEST(DnsLookup, AcceptsOnlyAnAnswerToItsOwnQuestion) {
  const auto answering = [](uint8_t rcode, int id_offset) {
    return [=](const Reply& query, int) -> std::optional<Reply> {
      // The query itself serves as the reply, with the response bit and the code set. Its answer
      // count stays zero, so dns_first_a finds no address in it.
      Reply reply(query.begin(), query.end());
      reply[1] = static_cast<uint8_t>(reply[1] + id_offset);
      reply[2] |= 0x80;
      reply[3] = rcode;
      return reply;
    };
  };
  Server good(answering(0, 0));
  Steered ok{good};
  const auto reply = dns_lookup(good.endpoint(), "", TYPE_NS, THREE, ok.waiter());
  ASSERT_TRUE(reply);
  EXPECT_EQ(dns_first_a(*reply), std::nullopt);

  // Two error codes, then an id that is off by one. The single wait shows that a wrong reply ends
  // the lookup without another try.
  for (auto [rcode, offset] : {std::pair{5, 0}, std::pair{2, 0}, std::pair{0, 1}}) {
    Server bad(answering(static_cast<uint8_t>(rcode), offset));
    Steered steered{bad};
    EXPECT_EQ(dns_lookup(bad.endpoint(), "", TYPE_NS, THREE, steered.waiter()), std::nullopt);
    EXPECT_EQ(steered.waited.size(), 1u);
  }
}

}  // namespace
}  // namespace corvel::dns_wire
