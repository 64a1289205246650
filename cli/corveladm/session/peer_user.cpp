#include "corveladm/session/peer_user.hpp"

#include <optional>

#include <unistd.h>

#if defined(__sun)
#include <ucred.h>
#elif defined(__linux__)
#include <cstdio>
#include <fstream>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace corveladm::local_socket {
namespace {

#if defined(__sun)

std::optional<uid_t> peer_user(int connection) {
  ucred_t* credentials = nullptr;
  if (getpeerucred(connection, &credentials) != 0 || !credentials) return std::nullopt;

  const uid_t user = ucred_geteuid(credentials);
  ucred_free(credentials);
  if (user == static_cast<uid_t>(-1)) return std::nullopt;
  return user;
}

#elif defined(__linux__)

/// Linux keeps no credentials on a TCP connection, but its socket table names the owner of the
/// peer's end.
std::optional<uid_t> peer_user(int connection) {
  sockaddr_in ours{}, theirs{};
  socklen_t size = sizeof ours;
  if (::getsockname(connection, reinterpret_cast<sockaddr*>(&ours), &size) != 0 ||
      ::getpeername(connection, reinterpret_cast<sockaddr*>(&theirs), &size) != 0)
    return std::nullopt;

  std::ifstream table("/proc/net/tcp");
  for (std::string row; std::getline(table, row);) {
    unsigned local, local_port, remote, remote_port, user;
    unsigned long inode;
    if (std::sscanf(row.c_str(), "%*u: %x:%x %x:%x %*s %*s %*s %*s %u %*s %lu", &local, &local_port,
                    &remote, &remote_port, &user, &inode) != 6)
      continue;

    // A socket that its owner has closed has no inode, and is listed as root's whoever had it.
    if (inode != 0 && local == theirs.sin_addr.s_addr && local_port == ntohs(theirs.sin_port) &&
        remote == ours.sin_addr.s_addr && remote_port == ntohs(ours.sin_port))
      return user;
  }
  return std::nullopt;
}

#else

std::optional<uid_t> peer_user(int) {
  return std::nullopt;
}

#endif

}  // namespace

bool peer_is_self(int connection) {
  return peer_user(connection) == ::geteuid();
}

}  // namespace corveladm::local_socket
