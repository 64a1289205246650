// Who is at the other end of a TCP connection within this host.
#pragma once

namespace corveladm::local_socket {

/// Whether the peer of an accepted connection runs under our effective user id. False when the
/// system cannot tell.
bool peer_is_self(int connection);

}  // namespace corveladm::local_socket
