// The door to the host itself: its pools, zones, links, services and system files.
//
// Every object that can change the host this program runs on is built from a `HostGate`, and only
// `open_host` makes one. It opens on the platform (a global zone), and, elsewhere, only inside the
// stand-in host that the tests build: a sandbox whose root is a tmpfs and whose /.corvel-standin
// holds the token that CORVEL_STANDIN holds. Anywhere else, with any build, host work is refused
// with one message before anything is touched.
#pragma once

#include "corvel-base/result.hpp"

namespace corvel {

class HostGate {
 public:
  HostGate(const HostGate&) = default;
  HostGate& operator=(const HostGate&) = default;

 private:
  HostGate() = default;
  friend Result<HostGate> open_host();
};

/// The cause of the refusal.
struct NotTheHost {};

Result<HostGate> open_host();

}  // namespace corvel
