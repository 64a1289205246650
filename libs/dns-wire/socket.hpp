// A UDP socket of one address family, closed when it goes out of scope, however the exchange over
// it ends. Internal to this library.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

namespace corvel::dns_wire {

class UdpSocket {
 public:
  explicit UdpSocket(int family) : fd_(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace corvel::dns_wire
