/*
 * Wraps the POSIX calls on descriptors so that failures come back as errors, and interrupted or
 * partial transfers are carried on. The SIGPIPE guard works on the signal mask of the calling
 * thread, so it must be destroyed on the thread that made it.
 */
#include "corvel-base/descriptor.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvel-base/memory.hpp"

namespace corvel {
namespace {

sigset_t only_sigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

void Descriptor::close() {
  // The field is cleared as its value is taken, so a second call or the destructor finds nothing
  // to close.
  if (is_open()) ::close(std::exchange(fd_, -1));
}

Result<Descriptor> duplicate(const Descriptor& file) {
  const int fd = ::fcntl(file.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return last_os_error();
  return Descriptor(fd);
}

Result<size_t> read_some(int fd, char* buffer, size_t size) {
  while (true) {
    const ssize_t count = ::read(fd, buffer, size);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) return last_os_error();
  }
}

Result<std::string> read_all(int fd, size_t limit) {
  const auto too_large = [&] { return fail("the input is larger than {} bytes", limit); };

  // Growing step by step would touch a large file's memory several times over.
  std::string bytes;
  struct stat info;
  // The size only allows an early refusal and one reservation. The loop below still enforces the
  // limit, since the file may grow and other inputs have no useful size.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > limit) return too_large();
    bytes.reserve(info.st_size);
  }
  prefer_huge_pages(bytes.data(), bytes.capacity());

  char buffer[64 * 1024];
  while (const size_t count = TRY(read_some(fd, buffer, sizeof buffer))) {
    // `bytes` never exceeds the limit, so this subtraction cannot wrap, while adding the two sizes
    // could.
    if (count > limit - bytes.size()) return too_large();
    bytes.append(buffer, count);
  }
  return bytes;
}

Result<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno != EINTR) return last_os_error();
    if (count > 0) bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

SigpipeGuard::SigpipeGuard() {
  const sigset_t set = only_sigpipe();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  was_blocked_ = sigismember(&before, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
  // Whoever had blocked the signal before, such as an outer guard, keeps it blocked and deals with
  // what is pending.
  if (was_blocked_) return;

  // A signal raised meanwhile is still pending, and would strike as soon as it is unblocked.
  const int saved_errno = errno;
  const sigset_t set = only_sigpipe();
  const timespec at_once{};
  while (sigtimedwait(&set, nullptr, &at_once) == SIGPIPE || errno == EINTR) {
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  errno = saved_errno;
}

}  // namespace corvel
