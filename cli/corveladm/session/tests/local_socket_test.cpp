#include "corveladm/session/local_socket.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "corvel-base/text.hpp"
#include "corveladm/session/peer_user.hpp"

namespace corveladm::local_socket {
namespace {

using namespace corvel;
using namespace std::chrono_literals;

constexpr Duration LIMIT = 5s;

class Relay : public testing::Test {
 protected:
  void SetUp() override {
    make_directories(zones_.path() / "other/root").value();
    make_directories(socket_.parent_path()).value();

    sockaddr_un address{.sun_family = AF_UNIX};
    socket_.native().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(daemon_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(daemon_.get(), 8), 0);

    forwarder_ = forward(resolve_socket_path(zones_.path()).value(), LIMIT).value();
    port_ = port_of(*forwarder_);
    EXPECT_EQ(read_all(accept().get()).value(), "") << "the probe says nothing";
  }

  static uint16_t port_of(const Forwarder& forwarder) {
    return std::stoi(std::string(rsplit_once(forwarder.base_url(), ":")->second));
  }

  Descriptor accept() const { return Descriptor(::accept(daemon_.get(), nullptr, nullptr)); }

  /// Closed if the relay refuses.
  Descriptor call(Descriptor client = Descriptor(::socket(AF_INET, SOCK_STREAM, 0))) const {
    const timeval patience{.tv_sec = 20};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port_)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      client.close();
    return client;
  }

  static void expect_exchange(const Descriptor& client, Descriptor served) {
    write_all(client.get(), "request").value();
    ::shutdown(client.get(), SHUT_WR);
    EXPECT_EQ(read_all(served.get()).value(), "request");

    const std::string reply(1 << 20, 'r');
    const std::jthread answer([&, served = std::move(served)] mutable {
      write_all(served.get(), reply).value();
      served.close();
    });
    EXPECT_EQ(read_all(client.get()).value().size(), reply.size());
  }

  TempDir zones_ = TempDir::create().value();
  Path socket_ = zones_.path() / "cp/root/data/run/corveld.sock";
  Descriptor daemon_{::socket(AF_UNIX, SOCK_STREAM, 0)};
  std::optional<Forwarder> forwarder_;
  uint16_t port_ = 0;
};

TEST_F(Relay, AnOpenConnectionOutlivesTheForwarderButThePortDoesNot) {
  const auto client = call();
  auto served = accept();
  forwarder_.reset();

  EXPECT_FALSE(call().is_open());
  expect_exchange(client, std::move(served));
}

TEST_F(Relay, ServesItsOwnUserAndNoOther) {
  // Only root can call as somebody else.
  if (::geteuid() == 0) {
    // The relay shares this process, so the stranger's socket connects once we are root again.
    ASSERT_EQ(::seteuid(65534), 0);
    Descriptor stranger(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(read_all(call(std::move(stranger)).get()).value(), "");
  }
  EXPECT_FALSE(peer_is_self(daemon_.get())) << "a peer that cannot be identified";

  const auto client = call();
  expect_exchange(client, accept());
}

TEST_F(Relay, SurvivesAClientThatLeavesDuringTheReply) {
  auto leaving = call();
  const auto served = accept();
  leaving.close();

  const SigpipeGuard guard;
  while (write_all(served.get(), std::string(1 << 16, 'r'))) {
  }

  const auto client = call();
  expect_exchange(client, accept());
}

TEST_F(Relay, WithoutTheDaemonClosesConnectionsAndStartsNoMore) {
  daemon_.close();
  EXPECT_EQ(read_all(call().get()).value(), "");
  EXPECT_FALSE(forward(socket_, LIMIT));
  EXPECT_FALSE(resolve_socket_path(zones_.path() / "missing"));
}

TEST_F(Relay, GivesUpOnADaemonWhoseBacklogIsFullAfterTheLimit) {
  forwarder_ = forward(socket_, 100ms).value();
  port_ = port_of(*forwarder_);
  accept();

  std::vector<Descriptor> waiting;
  sockaddr_un address{.sun_family = AF_UNIX};
  socket_.native().copy(address.sun_path, sizeof address.sun_path - 1);
  for (;;) {
    Descriptor caller(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
    if (::connect(caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    waiting.push_back(std::move(caller));
  }
  ASSERT_EQ(errno, EAGAIN) << "a blocking connect would wait here";

  const auto probe = forward(socket_, 100ms);
  ASSERT_FALSE(probe);
  EXPECT_TRUE(is_os_error(probe.error(), ETIMEDOUT)) << probe.error().message();
  EXPECT_EQ(read_all(call().get()).value(), "") << "a relayed connection waits no longer";

  accept();
  EXPECT_TRUE(forward(socket_, 100ms)) << "room in the backlog again";
}

}  // namespace
}  // namespace corveladm::local_socket
