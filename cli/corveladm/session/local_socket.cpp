#include "corveladm/session/local_socket.hpp"

#include <array>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "corvel-base/clock.hpp"
#include "corveladm/session/peer_user.hpp"

namespace corveladm::local_socket {
namespace {

using namespace corvel;

constexpr size_t COPY_BUFFER_SIZE = 8192;
constexpr int BACKLOG = 128;
/// How often a connection is tried again while the daemon's backlog is full.
constexpr auto FULL_BACKLOG_RETRY = std::chrono::milliseconds(20);

Result<Descriptor> owned(int fd) {
  if (fd < 0) return last_os_error();
  return Descriptor(fd);
}

struct Pipe {
  Descriptor reader;
  Descriptor writer;
};

Result<Pipe> open_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return last_os_error();
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

/// `limit` as poll(2) takes it: in milliseconds, and -1 for none.
int poll_wait(std::optional<Duration> limit) {
  if (!limit) return -1;
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(std::max(*limit, Duration::zero()));
  return static_cast<int>(std::min<int64_t>(wait.count(), INT_MAX));
}

/// Waits for a connection in progress on `fd` to be taken, then reads how it ended.
Result<> await_connected(int fd, std::optional<Duration> limit) {
  pollfd watched{fd, POLLOUT};
  const int wait = poll_wait(limit);
  int ready;
  while ((ready = ::poll(&watched, 1, wait)) < 0 && errno == EINTR) {
  }
  if (ready < 0) return last_os_error();
  if (ready == 0) return Error::of(OsError{ETIMEDOUT});

  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) return last_os_error();
  if (pending != 0) return Error::of(OsError{pending});
  return {};
}

/// A daemon that no longer accepts leaves its backlog full, and a blocking connect would wait on
/// it for ever: this one gives up after `limit` (none waits for ever), and gives a blocking socket.
Result<Descriptor> connect_to(const Path& path, std::optional<Duration> limit) {
  sockaddr_un address{.sun_family = AF_UNIX};
  if (path.native().size() >= sizeof address.sun_path) return Error::of(OsError{ENAMETOOLONG});
  path.native().copy(address.sun_path, sizeof address.sun_path);

  auto daemon = TRY(owned(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
  auto& clock = system_clock();
  const auto start = clock.monotonic();
  Poller retries(clock, {.interval = FULL_BACKLOG_RETRY, .timeout = limit});
  while (::connect(daemon.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINPROGRESS || errno == EINTR) {
      const auto left = limit ? std::optional(*limit - (clock.monotonic() - start)) : std::nullopt;
      TRY(await_connected(daemon.get(), left));
      break;
    }
    // Linux refuses at once while the backlog is full, where a connection in progress could wait.
    if (errno != EAGAIN) return last_os_error();
    if (!TRY(retries.wait())) return Error::of(OsError{ETIMEDOUT});
  }

  const int flags = ::fcntl(daemon.get(), F_GETFL);
  if (flags < 0 || ::fcntl(daemon.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return last_os_error();
  return daemon;
}

/// Copies until the end of `from`, and passes that end on. A failure ends the other direction too.
void copy(int from, int to) {
  const SigpipeGuard guard;
  std::array<char, COPY_BUFFER_SIZE> buffer;

  while (const auto size = read_some(from, buffer.data(), buffer.size())) {
    if (*size == 0 && ::shutdown(to, SHUT_WR) == 0) return;
    if (*size == 0 || !write_all(to, {buffer.data(), *size})) break;
  }
  ::shutdown(from, SHUT_RDWR);
  ::shutdown(to, SHUT_RDWR);
}

void relay(Descriptor client, Path socket, std::optional<Duration> limit) {
  const auto daemon = connect_to(socket, limit);
  if (!daemon) return;

  const std::jthread replies(copy, daemon->get(), client.get());
  copy(client.get(), daemon->get());
}

/// Closing `wakeup` ends the wait for the next connection.
void accept_loop(std::stop_token stop, Descriptor listener, Pipe wakeup, Path socket,
                 std::optional<Duration> limit) {
  const std::stop_callback on_stop(stop, [&] { wakeup.writer.close(); });

  pollfd watched[] = {{listener.get(), POLLIN}, {wakeup.reader.get(), POLLIN}};
  while (::poll(watched, std::size(watched), -1) >= 0 || errno == EINTR) {
    if (stop.stop_requested()) return;

    Descriptor client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.is_open()) {
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (peer_is_self(client.get())) std::thread(relay, std::move(client), socket, limit).detach();
  }
}

}  // namespace

std::string Forwarder::base_url() const {
  return fmt::format("http://127.0.0.1:{}", listen_port_);
}

std::optional<Path> resolve_socket_path(const Path& zones) {
  std::error_code error;
  for (std::filesystem::directory_iterator zone(zones, error), end; zone != end;
       zone.increment(error)) {
    auto candidate = zone->path() / "root/data/run/corveld.sock";
    if (std::error_code ignored; std::filesystem::exists(candidate, ignored)) return candidate;
  }
  return std::nullopt;
}

Result<Forwarder> forward(const Path& socket, std::optional<Duration> limit) {
  TRY(connect_to(socket, limit));

  auto listener = TRY(owned(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)));
  sockaddr_in address{.sin_family = AF_INET};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  if (::bind(listener.get(), generic, size) != 0 || ::listen(listener.get(), BACKLOG) != 0 ||
      ::getsockname(listener.get(), generic, &size) != 0)
    return last_os_error();

  return Forwarder(std::jthread(accept_loop, std::move(listener), TRY(open_pipe()), socket, limit),
                   ntohs(address.sin_port));
}

}  // namespace corveladm::local_socket
