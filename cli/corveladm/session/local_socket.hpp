// The control plane's Unix socket, presented as a plain-HTTP endpoint on the loopback interface.
//
// The socket asks for no credential, so the relay serves only processes of its own user. It never
// looks at the bytes it carries, prints nothing, and is not hurt by a peer that goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "corvel-base/file.hpp"
#include "corvel-base/time.hpp"

namespace corveladm::local_socket {

/// Accepts connections for as long as it lives. Those already accepted run on to their end.
class Forwarder {
 public:
  std::string base_url() const;

 private:
  friend corvel::Result<Forwarder> forward(const corvel::Path& socket,
                                           std::optional<corvel::Duration> limit);
  Forwarder(std::jthread accept_task, uint16_t listen_port)
      : accept_task_(std::move(accept_task)), listen_port_(listen_port) {}

  std::jthread accept_task_;
  uint16_t listen_port_;
};

/// The daemon's socket in the first zone that has one.
std::optional<corvel::Path> resolve_socket_path(const corvel::Path& zones = "/zones");

/// Fails unless the daemon takes a connection within `limit` (none waits for ever). Each relayed
/// connection waits as long for the daemon, and is closed if it waits longer.
corvel::Result<Forwarder> forward(const corvel::Path& socket,
                                  std::optional<corvel::Duration> limit);

}  // namespace corveladm::local_socket
